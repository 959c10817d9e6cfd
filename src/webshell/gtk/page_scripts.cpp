#include "webshell/gtk/page_scripts.h"

namespace webshell::gtk {
namespace {

// The two worlds share only the DOM, so a call crosses as a DOM event on the document whose
// detail is text: "{id}:{call JSON}" one way, "{id}:1{result JSON}" or "{id}:0{error text}"
// back. The isolated world adds the address of its own document, which page scripts cannot
// change. Call ids are random per call, so a page cannot
// answer another frame's or another call's promise by guessing.
constexpr std::string_view kIpcWorldScript = R"js((() => {
  const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.brellixIpc;
  if (!handler) return;
  const reply = (id, text) => {
    document.dispatchEvent(new CustomEvent("brellix-ipc:reply", { detail: id + ":" + text }));
  };
  document.addEventListener("brellix-ipc:call", (event) => {
    const detail = event.detail;
    if (typeof detail !== "string") return;
    const split = detail.indexOf(":");
    if (split < 1) return;
    const id = detail.slice(0, split);
    handler.postMessage([detail.slice(split + 1), String(location.href)]).then(
      (json) => reply(id, "1" + json),
      (error) => reply(id, "0" + (error && typeof error.message === "string" ? error.message : String(error))));
  });
  // The two worlds' scripts start in no fixed order: tell the page world we listen now, and
  // again whenever it asks.
  const announce = () => document.dispatchEvent(new CustomEvent("brellix-ipc:ready"));
  document.addEventListener("brellix-ipc:hello", announce);
  announce();
})();
)js";

constexpr std::string_view kPageApiScript = R"js((() => {
  if (window.__VELTO_SHELL_IPC__) return;
  const pending = new Map();
  const callbacks = new Map();
  // Calls made before the isolated world listens wait here.
  let channelReady = false;
  const queued = [];

  const randomId = () => {
    const words = new Uint32Array(4);
    crypto.getRandomValues(words);
    return Array.from(words, (word) => word.toString(36)).join("-");
  };
  const isArrayBuffer = (value) => Object.prototype.toString.call(value) === "[object ArrayBuffer]";
  // The engine's own encoder where it has one: the same text, many times faster.
  const toBase64 = typeof Uint8Array.prototype.toBase64 === "function"
    ? (bytes) => bytes.toBase64()
    : (bytes) => {
      let text = "";
      for (let at = 0; at < bytes.length; at += 0x8000) {
        text += String.fromCharCode.apply(null, bytes.subarray(at, at + 0x8000));
      }
      return btoa(text);
    };

  const send = (detail) => {
    document.dispatchEvent(new CustomEvent("brellix-ipc:call", { detail }));
  };
  document.addEventListener("brellix-ipc:ready", () => {
    if (channelReady) return;
    channelReady = true;
    for (const detail of queued.splice(0)) send(detail);
  });

  document.addEventListener("brellix-ipc:reply", (event) => {
    const detail = event.detail;
    if (typeof detail !== "string") return;
    const split = detail.indexOf(":");
    const call = pending.get(detail.slice(0, split));
    if (split < 1 || !call) return;
    pending.delete(detail.slice(0, split));
    const body = detail.slice(split + 2);
    if (detail.charAt(split + 1) !== "1") {
      call.reject(body);
      return;
    }
    let value;
    try {
      value = JSON.parse(body);
    } catch (error) {
      call.reject(String(error));
      return;
    }
    call.resolve(value);
  });

  const invoke = (cmd, args) => new Promise((resolve, reject) => {
    let call;
    try {
      const command = String(cmd);
      if (isArrayBuffer(args)) {
        call = JSON.stringify({ cmd: command, raw: toBase64(new Uint8Array(args)) });
      } else if (ArrayBuffer.isView(args)) {
        call = JSON.stringify({ cmd: command, raw: toBase64(new Uint8Array(args.buffer, args.byteOffset, args.byteLength)) });
      } else {
        call = JSON.stringify({ cmd: command, args: args === undefined ? {} : args });
      }
    } catch (error) {
      reject(String(error));
      return;
    }
    const id = randomId();
    pending.set(id, { resolve, reject });
    if (channelReady) {
      send(id + ":" + call);
    } else {
      queued.push(id + ":" + call);
    }
  });

  // Random rather than counted, so an event meant for a listener of an earlier document
  // never reaches a callback of this one.
  const callback = (fn) => {
    const word = new Uint32Array(1);
    do {
      crypto.getRandomValues(word);
    } while (word[0] === 0 || callbacks.has(word[0]));
    callbacks.set(word[0], fn);
    return word[0];
  };
  const uncallback = (id) => { callbacks.delete(id); };
  const runCallback = (id, data) => {
    const fn = callbacks.get(id);
    if (fn) fn(data);
  };

  const listen = (event, handler) => {
    const id = callback(handler);
    return invoke("plugin:event|listen", { event, target: { kind: "Any" }, handler: id }).then(
      (eventId) => () => {
        uncallback(id);
        return invoke("plugin:event|unlisten", { event, eventId });
      },
      (error) => {
        uncallback(id);
        throw error;
      });
  };
  const emit = (event, payload) => invoke("plugin:event|emit", { event, payload });

  const define = (name, value) => {
    Object.defineProperty(window, name, { value: Object.freeze(value), writable: false, configurable: false });
  };
  define("__VELTO_SHELL_IPC__", { invoke, callback, uncallback, runCallback });
  define("__VELTO_SHELL__", { core: Object.freeze({ invoke }), event: Object.freeze({ listen, emit }) });
  document.dispatchEvent(new CustomEvent("brellix-ipc:hello"));
})();
)js";

}  // namespace

std::string_view ipc_world_script() {
  return kIpcWorldScript;
}
std::string_view page_api_script() {
  return kPageApiScript;
}

}  // namespace webshell::gtk

#include "webshell/gtk/page_scripts.h"

namespace webshell::gtk {
namespace {

// The two worlds share only the DOM, so a call crosses as a DOM event on the document: a
// message event whose data is the call's JSON text and whose last event id is the call's id.
// A long string argument (a download's chunk) goes just before it in a "webshell-ipc:apart"
// event of the same id, and on to the host as the message's third item, so that the page's own
// string is sent rather than a new copy of it inside the call's text.
// The answer comes back the same way, as "webshell-ipc:resolve" with the result's JSON text or
// "webshell-ipc:reject" with the error text. Strings cross between worlds as they are, and the id
// rides in a field of its own, so a call of megabytes is never joined, searched or cut up. The
// isolated world adds the address of its own document, which page scripts cannot change. Call
// ids are random per call, so a page cannot answer another frame's or another call's promise by
// guessing.
constexpr std::string_view kIpcWorldScript = R"js((() => {
  const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.webshellIpc;
  if (!handler) return;
  const reply = (type, id, text) => {
    document.dispatchEvent(new MessageEvent(type, { data: text, lastEventId: id }));
  };
  let apart;
  document.addEventListener("webshell-ipc:apart", (event) => {
    apart = event instanceof MessageEvent && typeof event.data === "string" && event.lastEventId !== ""
      ? { id: event.lastEventId, text: event.data }
      : undefined;
  });
  document.addEventListener("webshell-ipc:call", (event) => {
    const taken = apart;
    apart = undefined;
    if (!(event instanceof MessageEvent)) return;
    const id = event.lastEventId;
    const call = event.data;
    if (typeof call !== "string" || id === "") return;
    const message = [call, String(location.href)];
    if (taken && taken.id === id) message.push(taken.text);
    handler.postMessage(message).then(
      (json) => reply("webshell-ipc:resolve", id, json),
      (error) => reply("webshell-ipc:reject", id, error && typeof error.message === "string" ? error.message : String(error)));
  });
  // The two worlds' scripts start in no fixed order: tell the page world we listen now, and
  // again whenever it asks.
  const announce = () => document.dispatchEvent(new CustomEvent("webshell-ipc:ready"));
  document.addEventListener("webshell-ipc:hello", announce);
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

  // A string argument this long is sent apart from the call's text (see the isolated world);
  // only when it has no lone surrogates, which the call's JSON text would refuse.
  const APART_LENGTH = 0x10000;
  const canSendApart = typeof String.prototype.isWellFormed === "function";
  // The call's JSON text, and the long string taken out of its arguments if there is one.
  const callText = (command, args) => {
    const plain = args !== null && typeof args === "object" &&
      (Object.getPrototypeOf(args) === Object.prototype || Object.getPrototypeOf(args) === null);
    if (canSendApart && plain && typeof args.toJSON !== "function") {
      const rest = Object.create(null);
      let apart;
      // Each value is read once, as JSON.stringify would read it.
      for (const key of Object.keys(args)) {
        const value = args[key];
        if (apart === undefined && typeof value === "string" && value.length >= APART_LENGTH && value.isWellFormed()) {
          apart = { key, text: value };
        } else {
          rest[key] = value;
        }
      }
      if (apart) return { call: JSON.stringify({ cmd: command, args: rest, apart: apart.key }), apart: apart.text };
      return { call: JSON.stringify({ cmd: command, args: rest }) };
    }
    return { call: JSON.stringify({ cmd: command, args: args === undefined ? {} : args }) };
  };

  const send = (id, { call, apart }) => {
    if (apart !== undefined) document.dispatchEvent(new MessageEvent("webshell-ipc:apart", { data: apart, lastEventId: id }));
    document.dispatchEvent(new MessageEvent("webshell-ipc:call", { data: call, lastEventId: id }));
  };
  document.addEventListener("webshell-ipc:ready", () => {
    if (channelReady) return;
    channelReady = true;
    for (const [id, text] of queued.splice(0)) send(id, text);
  });

  const settle = (event, resolved) => {
    if (!(event instanceof MessageEvent) || typeof event.data !== "string") return;
    const call = pending.get(event.lastEventId);
    if (!call) return;
    pending.delete(event.lastEventId);
    if (!resolved) {
      call.reject(event.data);
      return;
    }
    let value;
    try {
      value = JSON.parse(event.data);
    } catch (error) {
      call.reject(String(error));
      return;
    }
    call.resolve(value);
  };
  document.addEventListener("webshell-ipc:resolve", (event) => settle(event, true));
  document.addEventListener("webshell-ipc:reject", (event) => settle(event, false));

  const invoke = (cmd, args) => new Promise((resolve, reject) => {
    let text;
    try {
      const command = String(cmd);
      if (isArrayBuffer(args)) {
        text = { call: JSON.stringify({ cmd: command, raw: toBase64(new Uint8Array(args)) }) };
      } else if (ArrayBuffer.isView(args)) {
        text = { call: JSON.stringify({ cmd: command, raw: toBase64(new Uint8Array(args.buffer, args.byteOffset, args.byteLength)) }) };
      } else {
        text = callText(command, args);
      }
    } catch (error) {
      reject(String(error));
      return;
    }
    const id = randomId();
    pending.set(id, { resolve, reject });
    if (channelReady) {
      send(id, text);
    } else {
      queued.push([id, text]);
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
  document.dispatchEvent(new CustomEvent("webshell-ipc:hello"));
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

// Brellix desktop bridge.
//
// Runs in every document of the panel and game windows, child frames too, after the shell's
// page globals and before the document's own scripts. It answers the window-message protocols
// that platform pages already speak to whatever hosts them, keeps the window on its own panel
// and tells the shell when the first screen is up.
//
// Four parts, each a function of its own that runs at once and keeps its state to itself:
// speech, scope guard, installs, ready signal. Every part catches its own failures: a page
// must never break because of this script.

// Speech: answers "velto.tts.*" messages through the shell's speech commands.
(function () {
  "use strict";
  try {
    if (window.__VELTO_DESKTOP_BRIDGE_INSTALLED__) return;
    window.__VELTO_DESKTOP_BRIDGE_INSTALLED__ = true;
    window.__VELTO_DESKTOP__ = true;

    const PLATFORM_DOMAIN = "@VELTO_PLATFORM_DOMAIN@";
    const PREFIX = "velto.tts.";
    // In UTF-16 code units, as the page counts them.
    const MAX_TEXT = 400;

    let nativeTtsProbed = false;
    let nativeTtsAvailable = false;

    const quiet = (pending) => {
      if (pending && typeof pending.then === "function") pending.then(null, () => {});
    };

    const isTrustedOrigin = (origin) => {
      try {
        // The document's origin, which is "null" in a sandboxed frame whatever its address.
        const own = typeof window.origin === "string" ? window.origin : window.location.origin;
        if (origin === own) return true;
      } catch (error) {
        // An unreadable own origin just means: test the name.
      }
      let host;
      try {
        host = new URL(origin).hostname;
      } catch (error) {
        return false;
      }
      return host === PLATFORM_DOMAIN || host.endsWith("." + PLATFORM_DOMAIN) ||
          host === "localhost" || host === "127.0.0.1";
    };

    const invoke = (cmd, args) => {
      try {
        const api = window.__VELTO_SHELL__;
        if (!api || !api.core || typeof api.core.invoke !== "function") return undefined;
        return api.core.invoke(cmd, args);
      } catch (error) {
        return undefined;
      }
    };

    // Asks the shell once per document. While the first answer is still out, later askers
    // hear false rather than waiting.
    const probe = () => {
      if (nativeTtsProbed) return Promise.resolve(nativeTtsAvailable);
      nativeTtsProbed = true;
      const pending = invoke("tts_available", {});
      if (!pending || typeof pending.then !== "function") {
        nativeTtsAvailable = false;
        return Promise.resolve(false);
      }
      return Promise.resolve(pending).then(
          (answer) => {
            nativeTtsAvailable = Boolean(answer);
            return nativeTtsAvailable;
          },
          () => {
            nativeTtsAvailable = false;
            return false;
          });
    };

    const speak = (data) => {
      const text = typeof data.text === "string" ? data.text.slice(0, MAX_TEXT).trim() : "";
      if (!text) return;
      const lang = typeof data.lang === "string" ? data.lang : "fa-IR";
      const rate = typeof data.rate === "number" && data.rate > 0 && data.rate <= 2 ? data.rate : 1.0;
      probe().then((available) => {
        if (available) quiet(invoke("tts_speak", {text, lang, rate}));
      });
    };

    const answerPing = (event) => {
      probe().then((available) => {
        if (!available) return;
        try {
          const target = event.source || window;
          // A sandboxed sender has the origin "null", which is no valid target.
          const targetOrigin = event.origin === "null" ? "*" : event.origin;
          target.postMessage({type: "velto.tts.pong"}, targetOrigin);
        } catch (error) {
          // The sender may be gone or unreachable; it keeps its own speech then.
        }
      });
    };

    window.addEventListener("message", (event) => {
      try {
        const data = event.data;
        if (!data || typeof data !== "object") return;
        const type = data.type;
        if (typeof type !== "string" || !type.startsWith(PREFIX)) return;
        if (!isTrustedOrigin(event.origin)) return;
        if (type === "velto.tts.speak") {
          speak(data);
        } else if (type === "velto.tts.stop") {
          if (nativeTtsAvailable) quiet(invoke("tts_stop", {}));
        } else if (type === "velto.tts.ping") {
          answerPing(event);
        }
      } catch (error) {
        // Ignore: a bad message must not reach the page as an error.
      }
    });
  } catch (error) {
    // Nothing to undo: the page runs on without native speech.
  }
})();

// Scope guard: brings the window back to its own panel when a page sent it to the launcher
// at the root of the origin, or the launcher moved it on to another panel.
(function () {
  "use strict";
  try {
    if (window.__VT_SCOPE_GUARD__) return;
    window.__VT_SCOPE_GUARD__ = true;

    // Sign-in and hand-off routes carry one of these and are left alone.
    const KEEP_PARAMS = ["auth", "next", "redirect", "share", "velto_sso", "signin", "login", "ticket"];
    const LAUNCHER_PATHS = ["", "/", "/index.html", "/index.htm", "/home"];
    const BOUNCE_KEY = "velto.scope.bounce";
    const BOUNCE_WINDOW_MS = 15000;
    const MAX_BOUNCES = 3;
    // Without session storage the count lives in the address, which a page may drop: stop sooner.
    const MAX_ADDRESS_BOUNCES = 2;

    const parse = (text) => {
      try {
        return new URL(String(text));
      } catch (error) {
        return null;
      }
    };
    // Opaque origins never equal each other, though they all print as "null".
    const sameOrigin = (a, b) => a.origin !== "null" && a.origin === b.origin;
    const isLauncherPath = (url) => LAUNCHER_PATHS.includes(url.pathname);

    // Where the window should go back to, or "" to leave it alone. Reads and changes nothing.
    const scopeTarget = (start, here, referrer) => {
      const startUrl = parse(start);
      const hereUrl = parse(here);
      if (!startUrl || !hereUrl) return "";
      if (!sameOrigin(hereUrl, startUrl)) return "";
      const panel = /^\/app\/([^/]+)/.exec(startUrl.pathname);
      if (!panel) return "";
      const own = "/app/" + panel[1];
      // The browser panel may go anywhere.
      if (own === "/app/browser") return "";
      if (hereUrl.pathname === own || hereUrl.pathname.startsWith(own + "/")) return "";
      if (KEEP_PARAMS.some((key) => hereUrl.searchParams.has(key))) return "";
      if (isLauncherPath(hereUrl)) return startUrl.href;
      // A page reached from the launcher was picked by the launcher, whichever panel it is.
      if (referrer) {
        const from = parse(referrer);
        if (from && sameOrigin(from, startUrl) && isLauncherPath(from)) return startUrl.href;
      }
      return "";
    };
    window.__vtScopeTarget = scopeTarget;

    if (window.top !== window) return;
    const start = window.__VT_PANEL_URL;
    if (typeof start !== "string" || !start) return;
    const here = String(window.location.href);
    let referrer = "";
    try {
      referrer = String(document.referrer || "");
    } catch (error) {
      referrer = "";
    }
    const target = scopeTarget(start, here, referrer);
    if (!target) return;

    try {
      let count = 0;
      const storage = window.sessionStorage;
      const text = storage.getItem(BOUNCE_KEY);
      if (typeof text === "string") {
        const record = JSON.parse(text);
        const now = Date.now();
        if (record && typeof record === "object" && typeof record.t === "number" &&
            now - record.t < BOUNCE_WINDOW_MS && typeof record.n === "number") {
          count = record.n | 0;
        }
      }
      // A start address that itself lands on the launcher would bounce for ever: give up.
      if (count >= MAX_BOUNCES) return;
      storage.setItem(BOUNCE_KEY, JSON.stringify({n: count + 1, t: Date.now()}));
      window.location.replace(target);
    } catch (error) {
      const seen = /[?&]vtb=(\d+)/.exec(here);
      const count = seen ? parseInt(seen[1], 10) : 0;
      if (count >= MAX_ADDRESS_BOUNCES) return;
      try {
        const back = new URL(target);
        back.searchParams.set("vtb", String(count + 1));
        window.location.replace(back.href);
      } catch (ignored) {
        // Stay where we are.
      }
    }
  } catch (error) {
    // The page stays as it is.
  }
})();

// Installs: the app catalogue's install protocol ("veltoTovani" messages). The installer is
// downloaded here, with the page's own credentials, and handed to the shell in base64 chunks.
(function () {
  "use strict";
  try {
    const CATALOGUE_PATH = "/app/tovani-desktop";
    const path = window.location.pathname;
    if (path !== CATALOGUE_PATH && !path.startsWith(CATALOGUE_PATH + "/")) return;

    const PLATFORM_DOMAIN = "@VELTO_PLATFORM_DOMAIN@";
    const PROGRESS_EVERY_MS = 500;
    const HAND_OVER_BYTES = 2 * 1024 * 1024;
    const TEXT_SLICE = 0x8000;
    const SIZE_SLACK = 4096;

    const publicInvoke = () => {
      const api = window.__VELTO_SHELL__;
      return api && api.core && typeof api.core.invoke === "function" ? api.core : null;
    };
    const internalInvoke = () => {
      const ipc = window.__VELTO_SHELL_IPC__;
      return ipc && typeof ipc.invoke === "function" ? ipc : null;
    };
    if (!publicInvoke() && !internalInvoke()) return;

    // Only https on the platform domain or one of its subdomains, with no port and no user.
    const escaped = PLATFORM_DOMAIN.replace(/[.*+?^${}()|[\]\\]/g, "\\$&");
    const PLATFORM_ADDRESS = new RegExp("^https://([a-z0-9-]+\\.)*" + escaped + "/", "i");

    // Rejects with the shell's error text, or "no shell" when there is nothing to call.
    const invoke = (cmd, args) => {
      const channel = publicInvoke() || internalInvoke();
      if (!channel) return Promise.reject(new Error("no shell"));
      try {
        return Promise.resolve(channel.invoke(cmd, args));
      } catch (error) {
        return Promise.reject(error);
      }
    };
    const messageOf = (error) => (error && typeof error.message === "string" ? error.message : String(error));

    const reply = (op, members) => {
      try {
        window.postMessage(Object.assign({veltoTovaniReply: 1, op}, members), window.location.origin);
      } catch (error) {
        // A page that cannot hear us gets no answer.
      }
    };
    const replyState = (key, state, extra) => reply("state", Object.assign({key, state}, extra || {}));

    // Running installs by their key: {cancelled, ac, wake}.
    const jobs = new Map();
    const forget = (key, job) => {
      // A newer install under the same key owns the entry now.
      if (jobs.get(key) === job) jobs.delete(key);
    };

    // The shell holds one catalogue download at a time, so installs take turns: each one's
    // download, hand-overs and install run only once the one before has finished with the shell.
    let lastTurn = Promise.resolve();
    const nextTurn = () => {
      let release;
      const held = new Promise((done) => {
        release = done;
      });
      const turn = lastTurn.then(() => release);
      lastTurn = lastTurn.then(() => held);
      return turn;
    };
    // Gives the function that ends the turn, or null when the job was cancelled while it waited
    // (its turn then passes on as soon as it comes).
    const waitForTurn = (job) => {
      const turn = nextTurn();
      const cancelled = new Promise((done) => {
        job.wake = done;
      });
      return Promise.race([turn, cancelled.then(() => null)]).then((release) => {
        job.wake = null;
        if (!release) turn.then((late) => late());
        return release;
      });
    };

    // The engine's own encoder where it has one: the same text, many times faster.
    const toBase64 = typeof Uint8Array.prototype.toBase64 === "function"
      ? (bytes) => bytes.toBase64()
      : (bytes) => {
        let text = "";
        for (let at = 0; at < bytes.length; at += TEXT_SLICE) {
          text += String.fromCharCode.apply(null, bytes.subarray(at, at + TEXT_SLICE));
        }
        return btoa(text);
      };

    const fileNameOf = (address, key) => {
      const beforeQuery = address.split("?")[0];
      const piece = decodeURIComponent(beforeQuery.slice(beforeQuery.lastIndexOf("/") + 1));
      return piece || String(key) + ".exe";
    };

    const install = async (data) => {
      const key = data.key;
      let address = data.url;
      try {
        address = new URL(String(data.url), window.location.href).href;
      } catch (error) {
        // Kept as given; the check below refuses it.
      }
      if (typeof address !== "string" || !PLATFORM_ADDRESS.test(address)) {
        replyState(key, "failed", {reason: "not a Velto address"});
        return;
      }

      const job = {
        cancelled: false,
        ac: typeof AbortController === "function" ? new AbortController() : null,
        wake: null,
      };
      jobs.set(key, job);
      const size = typeof data.size === "number" && Number.isFinite(data.size) ? data.size : 0;
      const kind = typeof data.kind === "string" && data.kind ? data.kind : null;
      let endTurn = null;

      try {
        const filename = fileNameOf(address, key);
        replyState(key, "downloading");
        endTurn = await waitForTurn(job);
        if (!endTurn || job.cancelled) throw new Error("cancelled");
        const response = await fetch(address, {credentials: "include", signal: job.ac ? job.ac.signal : undefined});
        if (!response.ok || !response.body) throw new Error("download " + response.status);

        const announced = Number(response.headers.get("content-length"));
        const total = (Number.isFinite(announced) && announced) || size || 0;
        let received = 0;
        let rate = 0;
        let lastTime = Date.now();
        let lastReceived = 0;
        let buffer = [];
        let buffered = 0;

        await invoke("velto_tovani_begin", {filename, total: total === 0 ? null : total});

        // One hand-over at a time, so the shell appends the chunks in order.
        const handOver = async () => {
          if (buffered === 0) return;
          const bytes = new Uint8Array(buffered);
          let at = 0;
          for (const piece of buffer) {
            bytes.set(piece, at);
            at += piece.length;
          }
          buffer = [];
          buffered = 0;
          await invoke("velto_tovani_chunk", {data: toBase64(bytes)});
        };

        const reader = response.body.getReader();
        for (;;) {
          const {done, value} = await reader.read();
          if (job.cancelled) throw new Error("cancelled");
          if (done) {
            await handOver();
            break;
          }
          buffer.push(value);
          buffered += value.length;
          received += value.length;
          const now = Date.now();
          if (now - lastTime >= PROGRESS_EVERY_MS) {
            rate = ((received - lastReceived) * 1000) / (now - lastTime);
            lastTime = now;
            lastReceived = received;
            reply("progress", {key, received, total, rate});
          }
          if (buffered >= HAND_OVER_BYTES) await handOver();
        }

        reply("progress", {key, received, total: total || received, rate: 0});
        replyState(key, "verifying");
        if (size !== 0 && Math.abs(received - size) > SIZE_SLACK) throw new Error("size differs from the catalogue");

        replyState(key, "installing");
        const result = await invoke("velto_tovani_install", {kind});
        forget(key, job);
        const exit = result && typeof result === "object" ? result.exit : undefined;
        if (exit === 0) {
          replyState(key, "installed", {path: typeof result.path === "string" ? result.path : ""});
        } else {
          replyState(key, "failed", {reason: "installer exit " + (exit === undefined || exit === null ? "?" : exit)});
        }
      } catch (error) {
        const cancelled = job.cancelled;
        forget(key, job);
        // Only during its turn can the shell's record be this job's; the next job's begin waits
        // until the record is gone.
        const dropped = endTurn ? invoke("velto_tovani_cancel", {}).then(null, () => {}) : null;
        replyState(key, cancelled ? "cancelled" : "failed", {reason: messageOf(error)});
        if (dropped) await dropped;
      } finally {
        if (endTurn) endTurn();
      }
    };

    const cancel = (key) => {
      const job = jobs.get(key);
      if (!job) return;
      job.cancelled = true;
      if (job.wake) job.wake();
      try {
        if (job.ac) job.ac.abort();
      } catch (error) {
        // The read loop still sees the mark.
      }
    };

    const listInstalled = (id) => {
      invoke("velto_tovani_installed", {}).then(
          (apps) => reply("installed", {id, apps: Array.isArray(apps) ? apps : []}),
          () => reply("installed", {id, apps: []}));
    };

    const launch = (id, where) => {
      const launchPath = where === undefined || where === null ? "" : String(where);
      invoke("velto_tovani_launch", {path: launchPath}).then(
          () => reply("launched", {id}),
          (error) => reply("launched", {id, error: messageOf(error)}));
    };

    window.addEventListener("message", (event) => {
      try {
        if (event.source !== window) return;
        const data = event.data;
        if (!data || typeof data !== "object" || data.veltoTovani !== 1 || typeof data.op !== "string") return;
        switch (data.op) {
          case "hello":
            reply("hello", {ok: true});
            break;
          case "installed":
            listInstalled(data.id);
            break;
          case "launch":
            launch(data.id, data.path);
            break;
          case "cancel":
            cancel(data.key);
            break;
          case "install":
            install(data).then(null, () => {});
            break;
          default:
            break;
        }
      } catch (error) {
        // Ignore a message we cannot read.
      }
    });

    reply("hello", {ok: true});
  } catch (error) {
    // The catalogue then sees no desktop bridge.
  }
})();

// Ready signal: tells the shell the first screen is up, so the splash can close. A page with
// <meta name="velto-splash" content="manual"> says so itself.
(function () {
  "use strict";
  try {
    const ipc = window.__VELTO_SHELL_IPC__;
    if (!ipc || typeof ipc.invoke !== "function" || window.top !== window) return;

    const wantsManual = () => {
      for (const meta of document.getElementsByTagName("meta")) {
        if (meta.getAttribute("name") === "velto-splash" && meta.getAttribute("content") === "manual") return true;
      }
      return false;
    };

    const signal = () => {
      try {
        const pending = ipc.invoke("velto_app_ready");
        if (pending && typeof pending.then === "function") pending.then(null, () => {});
      } catch (error) {
        // Refused or gone: the splash closes by its own time limit.
      }
    };

    let done = false;
    const ready = () => {
      try {
        if (done) return;
        done = true;
        if (wantsManual()) return;
        // After the first frame is painted, with a short margin.
        let waiting = true;
        const afterFrame = () => {
          if (!waiting) return;
          waiting = false;
          setTimeout(signal, 120);
        };
        window.requestAnimationFrame(afterFrame);
        // The main window stays hidden behind the splash, and a hidden view paints no frames:
        // there is no first frame to wait for.
        if (document.visibilityState === "hidden") afterFrame();
      } catch (error) {
        // As above.
      }
    };

    if (document.readyState === "complete") {
      ready();
    } else {
      window.addEventListener("load", ready, {once: true});
    }
  } catch (error) {
    // As above.
  }
})();

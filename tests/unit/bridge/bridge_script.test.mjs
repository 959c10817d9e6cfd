// The bridge script in a stand-in page: a window, a document and the shell's two invoke
// functions, all recording what the script does with them.

import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { describe, it } from "node:test";
import vm from "node:vm";

const SCRIPT = readFileSync(process.env.BRIDGE_SCRIPT, "utf8");
const DOMAIN = process.env.VELTO_PLATFORM_DOMAIN;
const ORIGIN = `https://app.${DOMAIN}`;
const MiB = 1024 * 1024;

// Copies a value made in the page's realm into this one, so that deepEqual compares values only.
const plain = (value) => (value === undefined ? undefined : JSON.parse(JSON.stringify(value)));
const flush = () => new Promise((done) => setImmediate(done));
const settle = async () => {
  for (let i = 0; i < 20; i++) await flush();
};

// One document with the script run in it. `commands` answers invokes by name: a function of the
// arguments giving a value or a promise; a missing name rejects like an unserved command.
function loadPage({
  path = "/app/typing",
  shell = true,
  commands = {},
  hidden = false,
  meta = [],
  top = true,
  readyState = "complete",
  fetch = undefined,
  now = () => Date.now(),
  nativeBase64 = null,
} = {}) {
  const listeners = {};
  const posted = [];
  const invoked = [];
  const frames = [];
  const timers = [];
  const invoke = (via) => (cmd, args) => {
    invoked.push({ cmd, args: plain(args), via });
    const answer = commands[cmd];
    if (!answer) return Promise.reject(`Command ${cmd} not found`);
    try {
      return Promise.resolve(answer(args));
    } catch (error) {
      return Promise.reject(error);
    }
  };
  const page = {
    location: { href: ORIGIN + path, origin: ORIGIN, pathname: path },
    origin: ORIGIN,
    addEventListener: (type, fn) => (listeners[type] ||= []).push(fn),
    removeEventListener: () => {},
    postMessage: (data, targetOrigin) => posted.push({ data: plain(data), targetOrigin }),
    requestAnimationFrame: (fn) => frames.push(fn),
    setTimeout: (fn, ms) => timers.push({ fn, ms }),
    sessionStorage: { getItem: () => null, setItem: () => {} },
    document: {
      readyState,
      visibilityState: hidden ? "hidden" : "visible",
      referrer: "",
      getElementsByTagName: (name) =>
        name === "meta" ? meta.map((attributes) => ({ getAttribute: (key) => attributes[key] ?? null })) : [],
    },
    URL,
    AbortController,
    btoa,
    fetch,
    Date: { now },
  };
  page.window = page;
  page.top = top ? page : {};
  if (shell) {
    page.__VELTO_SHELL__ = { core: { invoke: invoke("public") } };
    page.__VELTO_SHELL_IPC__ = { invoke: invoke("internal") };
  }
  vm.createContext(page);
  // An engine with its own encoder: `nativeBase64` stands in for it.
  if (nativeBase64) vm.runInContext("Uint8Array", page).prototype.toBase64 = nativeBase64;
  // The page's own window as its scripts see it (the context's global, not `page` itself).
  const self = vm.runInContext("globalThis", page);
  vm.runInContext(SCRIPT, page);
  const dispatch = (type, event) => {
    for (const fn of listeners[type] || []) fn(event);
  };
  return {
    page,
    posted,
    invoked,
    frames,
    timers,
    listeners,
    // A message from the page itself, or from `source` with `origin`.
    message: (data, { origin = ORIGIN, source = self } = {}) => dispatch("message", { data, origin, source }),
    load: () => dispatch("load", {}),
    commands: (name) => invoked.filter((call) => call.cmd === name),
  };
}

// ---- Speech -------------------------------------------------------------------------------

describe("speech bridge", () => {
  const pongsFor = async (origin) => {
    const tab = loadPage({ commands: { tts_available: () => true } });
    const source = { postMessage: (data, targetOrigin) => tab.posted.push({ data: plain(data), targetOrigin }) };
    tab.message({ type: "velto.tts.ping" }, { origin, source });
    await settle();
    return tab.posted.filter((p) => p.data.type === "velto.tts.pong");
  };

  const origins = [
    [ORIGIN, true],
    [`https://${DOMAIN}`, true],
    [`https://a.b.${DOMAIN}`, true],
    [`https://${DOMAIN.toUpperCase()}`, true],
    ["http://localhost:8080", true],
    ["http://127.0.0.1", true],
    [`https://evil${DOMAIN}`, false],
    [`https://${DOMAIN}.evil.test`, false],
    ["https://foreign.localhost", false],
    ["null", false],
    ["", false],
  ];
  for (const [origin, trusted] of origins) {
    it(`${trusted ? "answers" : "ignores"} a ping from "${origin}"`, async () => {
      const pongs = await pongsFor(origin);
      if (!trusted) return assert.deepEqual(pongs, []);
      assert.equal(pongs.length, 1);
      assert.deepEqual(Object.keys(pongs[0].data), ["type"]);
      assert.equal(pongs[0].targetOrigin, origin);
    });
  }

  it("probes once per document, and a failed probe means no speech", async () => {
    const tab = loadPage({ commands: { tts_available: () => Promise.reject("broken") } });
    tab.message({ type: "velto.tts.ping" });
    await settle();
    tab.message({ type: "velto.tts.ping" });
    tab.message({ type: "velto.tts.speak", text: "hello" });
    tab.message({ type: "velto.tts.stop" });
    await settle();
    assert.equal(tab.commands("tts_available").length, 1);
    assert.deepEqual(tab.posted, []);
    assert.deepEqual(tab.commands("tts_speak"), []);
    assert.deepEqual(tab.commands("tts_stop"), []);
  });

  it("sends speech through the public entry point only", async () => {
    const tab = loadPage({ commands: { tts_available: () => true, tts_speak: () => null } });
    tab.message({ type: "velto.tts.ping" });
    await settle();
    tab.message({ type: "velto.tts.speak", text: "x".repeat(399) + "\u{1F600}", lang: "en-US", rate: 1.25 });
    await settle();
    const [speak] = tab.commands("tts_speak");
    // 400 code units cut the last character's surrogate pair in half.
    assert.deepEqual(speak.args, { text: "x".repeat(399) + "\uD83D", lang: "en-US", rate: 1.25 });
    assert.ok(tab.invoked.every((call) => call.via === "public"));
  });

  it("installs once per document", () => {
    const tab = loadPage({ commands: { tts_available: () => true } });
    vm.runInContext(SCRIPT, tab.page);
    assert.equal(tab.listeners.message.length, 1, "a second run adds no listener");
    assert.equal(tab.page.__VELTO_DESKTOP__, true);
    assert.equal(tab.page.__VELTO_DESKTOP_BRIDGE_INSTALLED__, true);
  });
});

// ---- A page without the shell ---------------------------------------------------------------

describe("without the shell's globals", () => {
  it("never answers, never signals ready, and the catalogue sees no bridge", async () => {
    const tab = loadPage({ path: "/app/tovani-desktop", shell: false });
    tab.message({ type: "velto.tts.ping" });
    tab.message({ veltoTovani: 1, op: "hello" });
    await settle();
    assert.deepEqual(tab.posted, []);
    assert.deepEqual(tab.frames, []);
    assert.deepEqual(tab.timers, []);
    assert.equal(tab.listeners.message.length, 1, "only the speech bridge listens");
  });
});

// ---- Ready signal ---------------------------------------------------------------------------

describe("ready signal", () => {
  const cases = [
    { name: "visible page: after its first frame", options: {}, frame: true },
    { name: "hidden page: no frame to wait for", options: { hidden: true }, frame: false },
    { name: "manual page", options: { meta: [{ name: "velto-splash", content: "manual" }] }, never: true },
    { name: "other splash meta", options: { meta: [{ name: "velto-splash", content: "auto" }] }, frame: true },
    { name: "child frame", options: { top: false }, never: true },
  ];
  for (const c of cases) {
    it(c.name, async () => {
      const tab = loadPage({ ...c.options, readyState: "loading" });
      assert.deepEqual(tab.timers, [], "nothing before the load event");
      tab.load();
      tab.load();
      if (c.never) {
        assert.deepEqual(tab.frames, []);
        assert.deepEqual(tab.timers, []);
        return;
      }
      if (c.frame) {
        assert.deepEqual(tab.timers, []);
        assert.equal(tab.frames.length, 1);
        tab.frames[0]();
      }
      assert.equal(tab.timers.length, 1);
      assert.equal(tab.timers[0].ms, 120);
      assert.deepEqual(tab.commands("velto_app_ready"), []);
      tab.timers[0].fn();
      await settle();
      const calls = tab.commands("velto_app_ready");
      assert.equal(calls.length, 1);
      assert.equal(calls[0].via, "internal");
      assert.equal(calls[0].args, undefined);
    });
  }
});

// ---- Installs -------------------------------------------------------------------------------

// A response whose body arrives in `pieces`; `log` records each read.
function response({ pieces, status = 200, length = undefined, log }) {
  let at = 0;
  return {
    ok: status >= 200 && status < 300,
    status,
    headers: { get: (name) => (name.toLowerCase() === "content-length" && length !== undefined ? String(length) : null) },
    body: {
      getReader: () => ({
        read: async () => {
          log.push("read");
          return at < pieces.length ? { done: false, value: pieces[at++] } : { done: true, value: undefined };
        },
      }),
    },
  };
}

const bytes = (size, seed = 0) => Uint8Array.from({ length: size }, (_, i) => (i * 7 + seed) % 256);

// Runs one install; `commands` may override the shell's answers.
async function install({ size, length, pieces, message = {}, commands = {}, clock = null, onBegin = null, onInstall = null, nativeBase64 = null }) {
  const log = [];
  const chunks = [];
  let time = 0;
  let tab = null;
  tab = loadPage({
    path: "/app/tovani-desktop/store",
    fetch: async () => response({ pieces, length, log }),
    now: clock ? () => time : () => Date.now(),
    nativeBase64,
    commands: {
      velto_tovani_begin: () => {
        if (onBegin) onBegin(tab);
        return "/tmp/velto-tovani/x";
      },
      velto_tovani_chunk: async ({ data }) => {
        log.push("chunk");
        chunks.push(Buffer.from(data, "base64"));
        await flush();
        log.push("chunk answered");
        return chunks.length;
      },
      velto_tovani_install: () => {
        if (onInstall) onInstall(tab);
        return { exit: 0 };
      },
      velto_tovani_cancel: () => null,
      ...commands,
    },
  });
  if (clock) {
    // Each read takes `clock` ms.
    const read = tab.page.fetch;
    tab.page.fetch = async (...args) => {
      const answer = await read(...args);
      const reader = answer.body.getReader();
      answer.body.getReader = () => ({
        read: async () => {
          time += clock;
          return reader.read();
        },
      });
      return answer;
    };
  }
  tab.message({ veltoTovani: 1, op: "install", key: "k", url: "/files/Tool%20One.exe?v=2", size, ...message });
  for (let i = 0; i < 200 && !tab.posted.some((p) => ["installed", "failed", "cancelled"].includes(p.data.state)); i++) {
    await flush();
  }
  const replies = tab.posted.map((p) => p.data).filter((d) => d.op !== "hello");
  return { tab, log, chunks, replies };
}

describe("install bridge", () => {
  // Random bytes of sizes around the encoder's slice and group boundaries, through the engine's
  // encoder and without one: the chunk text is the standard base64 of the bytes either way.
  const random = (size) => Uint8Array.from({ length: size }, () => Math.floor(Math.random() * 256));
  const sizes = [...Array.from({ length: 40 }, (_, i) => i + 1), 0x8000 - 1, 0x8000, 0x8000 + 1, 3 * 0x8000 + 2, 200001];
  for (const native of [false, true]) {
    it(`encodes chunks byte for byte ${native ? "with" : "without"} the engine's encoder`, async () => {
      let nativeCalls = 0;
      const nativeBase64 = native
        ? function () {
            nativeCalls++;
            return Buffer.from(this.buffer, this.byteOffset, this.byteLength).toString("base64");
          }
        : null;
      for (const size of sizes) {
        const body = random(size);
        const texts = [];
        await install({
          pieces: [body.subarray(0, size >> 1), body.subarray(size >> 1)],
          length: size,
          nativeBase64,
          commands: { velto_tovani_chunk: ({ data }) => texts.push(data) },
        });
        assert.deepEqual(texts, [Buffer.from(body).toString("base64")], `size ${size}`);
      }
      assert.equal(nativeCalls, native ? sizes.length : 0);
    });
  }

  it("hands over 2 MiB or more at a time, in order, and the rest at the end", async () => {
    const body = bytes(5 * MiB);
    const pieces = [];
    for (let at = 0; at < body.length; at += 64 * 1024) pieces.push(body.subarray(at, at + 64 * 1024));
    const { tab, log, chunks } = await install({ pieces, length: body.length });

    assert.deepEqual(chunks.map((c) => c.length), [2 * MiB, 2 * MiB, MiB]);
    assert.ok(Buffer.concat(chunks).equals(Buffer.from(body)));
    // No read while a hand-over is out.
    for (let i = 0; i < log.length; i++) {
      if (log[i] === "chunk") assert.equal(log[i + 1], "chunk answered");
    }
    assert.deepEqual(tab.commands("velto_tovani_begin")[0].args, { filename: "Tool One.exe", total: 5 * MiB });
    assert.deepEqual(tab.commands("velto_tovani_install")[0].args, { kind: null });
  });

  const totals = [
    { name: "content length wins", length: 100, size: 90, begin: 100, final: 100 },
    { name: "catalogue size without a length", length: undefined, size: 99, begin: 99, final: 99 },
    { name: "neither: null to the shell, received at the end", length: undefined, size: undefined, begin: null, final: 100 },
  ];
  for (const c of totals) {
    it(`total: ${c.name}`, async () => {
      const { tab, chunks, replies } = await install({ pieces: [bytes(100)], length: c.length, size: c.size });
      assert.equal(tab.commands("velto_tovani_begin")[0].args.total, c.begin);
      assert.deepEqual(chunks.map((chunk) => chunk.length), [100]);
      const progress = replies.filter((r) => r.op === "progress");
      assert.deepEqual(progress.at(-1), { veltoTovaniReply: 1, op: "progress", key: "k", received: 100, total: c.final, rate: 0 });
      assert.equal(replies.at(-1).state, "installed");
    });
  }

  it("reports progress at most every 500 ms with the rate since the last report", async () => {
    const { replies } = await install({ pieces: Array.from({ length: 5 }, () => bytes(1000)), length: 5000, clock: 250 });
    const progress = replies.filter((r) => r.op === "progress").map(({ received, total, rate }) => ({ received, total, rate }));
    // Reads end at 250, 500, 750, 1000 and 1250 ms: reports at 500 (500 after the start) and 1000.
    assert.deepEqual(progress, [
      { received: 2000, total: 5000, rate: (2000 * 1000) / 500 },
      { received: 4000, total: 5000, rate: (2000 * 1000) / 500 },
      { received: 5000, total: 5000, rate: 0 },
    ]);
  });

  it("a cancel while the installer runs changes nothing", async () => {
    const { tab, replies } = await install({
      pieces: [bytes(10)],
      length: 10,
      onInstall: (page) => page.message({ veltoTovani: 1, op: "cancel", key: "k" }),
    });
    assert.deepEqual(replies.filter((r) => r.op === "state").map((r) => r.state),
                     ["downloading", "verifying", "installing", "installed"]);
    assert.deepEqual(tab.commands("velto_tovani_cancel"), []);
  });

  it("a cancel during the download ends it as cancelled and drops the shell's record", async () => {
    const { tab, replies } = await install({
      pieces: [bytes(10), bytes(10), bytes(10)],
      length: 30,
      onBegin: (page) => page.message({ veltoTovani: 1, op: "cancel", key: "k" }),
    });
    assert.deepEqual(replies.at(-1), { veltoTovaniReply: 1, op: "state", key: "k", state: "cancelled", reason: "cancelled" });
    assert.equal(tab.commands("velto_tovani_cancel").length, 1);
    assert.deepEqual(tab.commands("velto_tovani_chunk"), []);
  });

  it("the shell's refusal ends the install and drops the shell's record", async () => {
    const { tab, replies } = await install({
      pieces: [bytes(10)],
      length: 10,
      commands: { velto_tovani_begin: () => Promise.reject("Command velto_tovani_begin not allowed by ACL") },
    });
    assert.deepEqual(replies.at(-1), {
      veltoTovaniReply: 1, op: "state", key: "k", state: "failed", reason: "Command velto_tovani_begin not allowed by ACL",
    });
    assert.equal(tab.commands("velto_tovani_cancel").length, 1);
  });

  it("a malformed escape in the file name fails the install at once and asks the shell nothing", async () => {
    let fetched = 0;
    const tab = loadPage({
      path: "/app/tovani-desktop",
      fetch: async () => {
        fetched++;
        throw new Error("not to be fetched");
      },
      commands: { velto_tovani_cancel: () => null },
    });
    tab.message({ veltoTovani: 1, op: "install", key: "bad", url: "/dl/Setup%E0.exe" });
    await settle();
    const replies = tab.posted.map((p) => p.data).filter((d) => d.op !== "hello");
    let reason = "";
    try {
      decodeURIComponent("Setup%E0.exe");
    } catch (error) {
      reason = error.message;
    }
    assert.deepEqual(replies, [{ veltoTovaniReply: 1, op: "state", key: "bad", state: "failed", reason }]);
    assert.equal(fetched, 0);
    // Nothing of the shell's is touched: its record may be another install's.
    assert.deepEqual(tab.invoked, []);
  });

  it("works through the internal entry point when the public one is missing", async () => {
    const tab = loadPage({ path: "/app/tovani-desktop", commands: { velto_tovani_installed: () => [{ key: "a" }] } });
    delete tab.page.__VELTO_SHELL__;
    tab.message({ veltoTovani: 1, op: "installed", id: "x" });
    await settle();
    assert.deepEqual(tab.posted.at(-1).data, { veltoTovaniReply: 1, op: "installed", id: "x", apps: [{ key: "a" }] });
    assert.equal(tab.posted.at(-1).targetOrigin, ORIGIN);
    assert.equal(tab.commands("velto_tovani_installed")[0].via, "internal");
  });

  it("is absent outside the catalogue's path", async () => {
    for (const path of ["/app/tovani-desktopx", "/app/typing", "/"]) {
      const tab = loadPage({ path });
      tab.message({ veltoTovani: 1, op: "hello" });
      await settle();
      assert.deepEqual(tab.posted, [], path);
    }
  });
});

// ---- Several installs at once ---------------------------------------------------------------

// A catalogue page whose downloads are `files` by address ({bytes} or {status}); the shell's
// catalogue commands are recorded in one log, and `velto_tovani_install` answers when `finish`
// is called for the file it runs (at once unless `hold` names it).
function catalogue(files, { hold = [] } = {}) {
  const log = [];
  const held = new Map();
  let current = null;
  const tab = loadPage({
    path: "/app/tovani-desktop",
    fetch: async (address) => {
      const name = new URL(address).pathname.split("/").pop();
      log.push(`fetch ${name}`);
      const file = files[name];
      if (file.status) return response({ pieces: [], status: file.status, log: [] });
      return response({ pieces: [file.bytes.subarray(0, 3), file.bytes.subarray(3)], length: file.bytes.length, log: [] });
    },
    commands: {
      velto_tovani_begin: ({ filename }) => {
        log.push(`begin ${filename}`);
        current = { filename, bytes: [] };
        return "/tmp/x/" + filename;
      },
      velto_tovani_chunk: async ({ data }) => {
        await flush();
        current.bytes.push(Buffer.from(data, "base64"));
        return 0;
      },
      velto_tovani_install: () => {
        const installing = current;
        current = null;
        log.push(`install ${installing.filename} ${Buffer.concat(installing.bytes).length}`);
        if (!hold.includes(installing.filename)) return { exit: 0 };
        return new Promise((done) => held.set(installing.filename, () => done({ exit: 0 })));
      },
      velto_tovani_cancel: () => {
        log.push("cancel");
        current = null;
        return null;
      },
    },
  });
  const install = (key, name) => tab.message({ veltoTovani: 1, op: "install", key, url: `/dl/${name}` });
  const states = (key) => tab.posted.filter((p) => p.data.op === "state" && p.data.key === key).map((p) => p.data.state);
  const finish = (name) => held.get(name)();
  return { tab, log, install, states, finish };
}

describe("install bridge with several installs", () => {
  it("installs started together take turns with the shell and both end installed", async () => {
    const page = catalogue({ "A.exe": { bytes: bytes(3000, 1) }, "B.exe": { bytes: bytes(70, 2) } });
    page.install("a", "A.exe");
    page.install("b", "B.exe");
    await settle();
    assert.deepEqual(page.log, ["fetch A.exe", "begin A.exe", "install A.exe 3000", "fetch B.exe", "begin B.exe", "install B.exe 70"]);
    for (const key of ["a", "b"]) assert.deepEqual(page.states(key), ["downloading", "verifying", "installing", "installed"]);
  });

  it("the next install waits while an installer runs, and a failed one drops its record first", async () => {
    const page = catalogue(
      { "A.exe": { bytes: bytes(10) }, "Gone.exe": { status: 404 }, "C.exe": { bytes: bytes(20) } },
      { hold: ["A.exe"] });
    page.install("a", "A.exe");
    page.install("gone", "Gone.exe");
    page.install("c", "C.exe");
    await settle();
    assert.deepEqual(page.log, ["fetch A.exe", "begin A.exe", "install A.exe 10"]);
    assert.deepEqual(page.states("gone"), ["downloading"]);

    page.finish("A.exe");
    await settle();
    assert.deepEqual(page.log.slice(3), ["fetch Gone.exe", "cancel", "fetch C.exe", "begin C.exe", "install C.exe 20"]);
    assert.deepEqual(page.states("gone"), ["downloading", "failed"]);
    assert.deepEqual(page.states("c"), ["downloading", "verifying", "installing", "installed"]);
  });

  it("a cancel while an install waits for its turn ends it at once and leaves the shell alone", async () => {
    const page = catalogue({ "A.exe": { bytes: bytes(10) }, "B.exe": { bytes: bytes(10) }, "C.exe": { bytes: bytes(10) } },
                           { hold: ["A.exe"] });
    page.install("a", "A.exe");
    page.install("b", "B.exe");
    page.install("c", "C.exe");
    await settle();
    page.tab.message({ veltoTovani: 1, op: "cancel", key: "b" });
    await settle();
    assert.deepEqual(page.tab.posted.map((p) => p.data).filter((d) => d.key === "b").at(-1),
                     { veltoTovaniReply: 1, op: "state", key: "b", state: "cancelled", reason: "cancelled" });
    assert.deepEqual(page.log, ["fetch A.exe", "begin A.exe", "install A.exe 10"]);

    page.finish("A.exe");
    await settle();
    assert.deepEqual(page.log.slice(3), ["fetch C.exe", "begin C.exe", "install C.exe 10"]);
    assert.deepEqual(page.states("a"), ["downloading", "verifying", "installing", "installed"]);
    assert.deepEqual(page.states("c"), ["downloading", "verifying", "installing", "installed"]);
  });
});

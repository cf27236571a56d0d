// The package's loading and its two module kinds: init from every kind of
// source, before init, a module that is not this one, CommonJS beside the
// ES module, the browser entry, the version, and streams collected unfreed.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { test } from "node:test";
import { pathToFileURL } from "node:url";

import { cp, packageDir } from "./support.mjs";

// Runs an ES module's text in a Node of its own (init happens once a
// process); returns what it printed.
function run(text, ...flags) {
  return execFileSync(process.execPath, [...flags, "--input-type=module", "-e", text], {
    encoding: "utf8",
    cwd: packageDir,
    stdio: ["ignore", "pipe", "pipe"],
  }).trim();
}

const wasmPath = join(packageDir, "cycleperiod.wasm");
const high = Array.from({ length: 300 }, (_, k) => 100 + 4 * Math.sin(k / 3));
const low = high.map((h) => h - 1);
const expected = Array.from(cp.cyclePeriod(high, low, "snr").subarray(-5));
const probe = `const high = ${JSON.stringify(high)}, low = high.map((h) => h - 1);
  const print = (m) => console.log(JSON.stringify(Array.from(m.cyclePeriod(high, low, "snr").subarray(-5))));`;

test("CommonJS: init() then the same values; every call before it says to call init", () => {
  const out = run(`import { createRequire } from "node:module";
    ${probe}
    const m = createRequire(${JSON.stringify(pathToFileURL(join(packageDir, "index.cjs")).href)})("./index.cjs");
    try { m.cyclePeriod([1], [1]); } catch (e) { console.log(e.message); }
    try { new m.Stream(); } catch (e) { console.log(e.message); }
    await m.init();
    print(m);`);
  const lines = out.split("\n");
  assert.match(lines[0], /^cycleperiod: the WebAssembly module is not loaded yet: `await init\(\)` first/);
  assert.equal(lines[1], lines[0]);
  assert.deepEqual(JSON.parse(lines[2]), expected);
});

test("init takes a path, a file: URL, bytes, a Response, a promise of one and a compiled module", () => {
  const sources = {
    path: JSON.stringify(wasmPath),
    "file: URL": `new URL(${JSON.stringify(pathToFileURL(wasmPath).href)})`,
    bytes: `(await import("node:fs")).readFileSync(${JSON.stringify(wasmPath)})`,
    ArrayBuffer: `new Uint8Array((await import("node:fs")).readFileSync(${JSON.stringify(wasmPath)})).slice().buffer`,
    Response: `new Response((await import("node:fs")).readFileSync(${JSON.stringify(wasmPath)}),
      { headers: { "content-type": "application/wasm" } })`,
    "promise of a Response": `Promise.resolve(new Response((await import("node:fs")).readFileSync(${JSON.stringify(wasmPath)})))`,
    "WebAssembly.Module": `new WebAssembly.Module((await import("node:fs")).readFileSync(${JSON.stringify(wasmPath)}))`,
  };
  for (const [kind, source] of Object.entries(sources)) {
    const out = run(`import * as m from "./core.mjs";
      ${probe}
      const loading = m.init(${source});
      console.log(m.init() === loading); // once: later calls give the same promise
      await loading;
      print(m);`);
    const [same, values] = out.split("\n");
    assert.equal(same, "true", kind);
    assert.deepEqual(JSON.parse(values), expected, kind);
  }
});

test("init refuses what is not the module, and can be tried again", () => {
  const out = run(`import * as m from "./core.mjs";
    ${probe}
    for (const source of [undefined, 42, new Uint8Array([0, 97, 115, 109, 1, 0, 0, 0]), "/no/such/file.wasm"]) {
      try { await m.init(source); console.log("loaded"); } catch (e) { console.log(e.name + ": " + e.message); }
    }
    await m.init(${JSON.stringify(wasmPath)});
    print(m);`);
  const lines = out.split("\n");
  assert.match(lines[0], /^TypeError: init needs the module/);
  assert.match(lines[1], /^TypeError: init: cannot load the module from 42 \(number\)/);
  assert.match(lines[2], /^Error: cycleperiod: not the cycleperiod module \(it lacks memory, malloc, /);
  assert.match(lines[3], /^Error: ENOENT/);
  assert.deepEqual(JSON.parse(lines[4]), expected);
});

test("the browser entry's init() takes the module from beside it", () => {
  const out = run(`import * as m from "./browser.mjs";
    ${probe}
    await m.init();
    print(m);`);
  assert.deepEqual(JSON.parse(out), expected);
});

test("the ES module and CommonJS export the same names; the version is the project's", () => {
  const names = run(`import { createRequire } from "node:module";
    import * as esm from "./index.mjs";
    const cjs = createRequire(import.meta.url)("./index.cjs");
    console.log(JSON.stringify([Object.keys(esm).sort(), Object.keys(cjs).sort()]));`);
  const [esm, cjs] = JSON.parse(names);
  assert.deepEqual(esm, cjs);
  assert.deepEqual(esm, ["OUTPUTS", "Stream", "StreamError", "TRUST_BELOW_DB", "VERSION", "WARM_UP_BARS", "cyclePeriod",
    "cyclePeriods", "init"]);
  const cmake = readFileSync(new URL("../../CMakeLists.txt", import.meta.url), "utf8");
  const version = /^project\(\w+ VERSION (\d+\.\d+\.\d+)/m.exec(cmake)[1];
  assert.equal(cp.VERSION, version);
  assert.equal(JSON.parse(readFileSync(join(packageDir, "package.json"), "utf8")).version, version);
});

test("the module imports nothing", () => {
  const module = new WebAssembly.Module(readFileSync(wasmPath));
  assert.deepEqual(WebAssembly.Module.imports(module), []);
});

test("streams collected unfreed are freed: the module's memory stays small", () => {
  // 150,000 streams of about 2 KB each, never freed: 300 MB if they stayed.
  const out = run(`let instance;
    const instantiate = WebAssembly.instantiate;
    WebAssembly.instantiate = async (...args) => {
      const made = await instantiate(...args);
      if ("CyclePeriod" in (made.instance ?? made).exports) instance = made.instance ?? made;
      return made;
    };
    const m = await import("./index.mjs");
    for (let round = 0; round < 30; round++) {
      for (let k = 0; k < 5000; k++) new m.Stream().push(1, 0);
      globalThis.gc();
      await new Promise((resolve) => setTimeout(resolve, 10));
    }
    console.log(instance.exports.memory.buffer.byteLength);`, "--expose-gc");
  assert.ok(Number(out) < 64 * 2 ** 20, `${out} bytes`);
});

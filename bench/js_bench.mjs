// The JavaScript package against the native library, side by side in one
// run: ns per bar of cyclePeriod for selectors 1 and 4 at 10,000 and
// 1,000,000 bars, and ns per Stream push into a reused array, each against
// the same call of the native library (bench/js_native.cpp) on the same
// series (the benchmarks' 20-bar cycle plus noise). The two take turns;
// each figure is the best of its turns.
//
//   node bench/js_bench.mjs PACKAGE_FOLDER JS_NATIVE [TURNS]
//
// The package's calls take Float32Arrays and return new ones: the figures
// include copying the prices into the module's memory, checking them for
// missing ones and copying the values out. The module alone, called on
// prices already in its memory with one result array (as the native
// figure is), is timed in the same turns, in an instance of its own; and
// the package's call with the `out` option, into one reused array.
import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { pathToFileURL } from "node:url";

const [packageDir, nativeProgram, turnsText] = process.argv.slice(2);
if (!nativeProgram) {
  console.error("usage: node bench/js_bench.mjs PACKAGE_FOLDER JS_NATIVE [TURNS]");
  process.exit(2);
}
const turns = Number(turnsText ?? 5);
const cp = await import(pathToFileURL(join(packageDir, "index.mjs")).href);
const { instance } = await WebAssembly.instantiate(readFileSync(join(packageDir, "cycleperiod.wasm")), {});
const bare = instance.exports;

// The module alone: the series in its memory, and a function that runs one
// call on it (a push loop for selector 0).
function inModule(s, count) {
  const at = bare.malloc(12 * count + 40);
  new Float32Array(bare.memory.buffer, at, count).set(s.high);
  new Float32Array(bare.memory.buffer, at + 4 * count, count).set(s.low);
  return (selector) => {
    if (selector > 0) {
      bare.CyclePeriod(at, at + 4 * count, selector, count, at + 8 * count);
      return;
    }
    const high = new Float32Array(bare.memory.buffer, at, count), low = new Float32Array(bare.memory.buffer, at + 4 * count, count);
    const stream = bare.CyclePeriodStreamCreate();
    for (let k = 0; k < count; k++) bare.CyclePeriodStreamPush(stream, high[k], low[k], at + 12 * count);
    bare.CyclePeriodStreamFree(stream);
  };
}
const work = mkdtempSync(join(tmpdir(), "cycleperiod-js-bench-"));

function series(count) {
  const path = join(work, `series-${count}.bin`);
  execFileSync(nativeProgram, ["series", String(count), path]);
  const bytes = readFileSync(path);
  const all = new Float32Array(bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.byteLength));
  return { path, high: all.slice(0, count), low: all.slice(count) };
}

const native = (...args) => Number(execFileSync(nativeProgram, args.map(String), { encoding: "utf8" }));

function best(reps, run) {
  let fastest = Infinity;
  for (let rep = 0; rep < reps; rep++) {
    const start = process.hrtime.bigint();
    run();
    fastest = Math.min(fastest, Number(process.hrtime.bigint() - start));
  }
  return fastest;
}

const rows = [];
function report(what, nativeNs, moduleNs, jsNs, outNs = NaN) {
  rows.push({ what, native: nativeNs.toFixed(1), module: moduleNs.toFixed(1), js: jsNs.toFixed(1),
    ratio: (jsNs / nativeNs).toFixed(2), out: Number.isNaN(outNs) ? "" : outNs.toFixed(1),
    outRatio: Number.isNaN(outNs) ? "" : (outNs / nativeNs).toFixed(2) });
}

for (const count of [10_000, 1_000_000]) {
  const s = series(count);
  const reps = count > 100_000 ? 5 : 200;
  const module = inModule(s, count);
  for (const selector of [1, 4]) {
    const output = cp.OUTPUTS[selector - 1];
    cp.cyclePeriod(s.high, s.low, output); // the module's memory grown once, as the native heap is warm
    module(selector);
    const out = new Float32Array(count);
    let nativeBest = Infinity, moduleBest = Infinity, jsBest = Infinity, outBest = Infinity;
    for (let turn = 0; turn < turns; turn++) {
      nativeBest = Math.min(nativeBest, native("batch", s.path, selector, reps));
      moduleBest = Math.min(moduleBest, best(reps, () => module(selector)) / count);
      jsBest = Math.min(jsBest, best(reps, () => cp.cyclePeriod(s.high, s.low, output)) / count);
      outBest = Math.min(outBest, best(reps, () => cp.cyclePeriod(s.high, s.low, output, { out })) / count);
    }
    report(`cyclePeriod, selector ${selector} (${output}), ${count.toLocaleString("en")} bars`, nativeBest,
      moduleBest, jsBest, outBest);
  }
}

{
  const count = 1_000_000;
  const s = series(count);
  const out = new Float32Array(10);
  const module = inModule(s, count);
  let nativeBest = Infinity, moduleBest = Infinity, jsBest = Infinity;
  for (let turn = 0; turn < turns; turn++) {
    nativeBest = Math.min(nativeBest, native("push", s.path, 3));
    moduleBest = Math.min(moduleBest, best(3, () => module(0)) / count);
    jsBest = Math.min(jsBest, best(3, () => {
      const stream = new cp.Stream();
      for (let k = 0; k < count; k++) stream.push(s.high[k], s.low[k], out);
      stream.free();
    }) / count);
  }
  report("Stream push into a reused array, 1,000,000 pushes", nativeBest, moduleBest, jsBest);
}

rmSync(work, { recursive: true, force: true });
console.log(`Node ${process.versions.node}, ${turns} turns; ns per bar (per push), the best turn of each`);
console.log("| call | native | the module alone | JavaScript | ratio | JavaScript, out | ratio |\n|---|---|---|---|---|---|---|");
for (const { what, native: n, module, js, ratio, out, outRatio } of rows) {
  console.log(`| ${what} | ${n} | ${module} | ${js} | ${ratio} | ${out} | ${outRatio} |`);
}

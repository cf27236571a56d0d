// What the JavaScript package's tests share: the package as built, the
// native libraries' values through tests/js/native_values.c, and the
// generated series.
//
// CYCLEPERIOD_JS_PACKAGE is the built package's folder, CYCLEPERIOD_NATIVE_VALUES
// the native program; CTest sets both.
import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { pathToFileURL } from "node:url";

export const packageDir = process.env.CYCLEPERIOD_JS_PACKAGE;
const nativeProgram = process.env.CYCLEPERIOD_NATIVE_VALUES;
if (!packageDir) throw new Error("set CYCLEPERIOD_JS_PACKAGE to the built package's folder");

export const cp = await import(pathToFileURL(join(packageDir, "index.mjs")).href);

const work = mkdtempSync(join(tmpdir(), "cycleperiod-js-"));
process.on("exit", () => rmSync(work, { recursive: true, force: true }));
let files = 0;

/** A fresh path in the tests' temporary folder. */
export function workPath(name) {
  files += 1;
  return join(work, `${files}-${name}`);
}

function native(...args) {
  if (!nativeProgram) throw new Error("set CYCLEPERIOD_NATIVE_VALUES to the native_values program");
  execFileSync(nativeProgram, args, { stdio: ["ignore", "ignore", "inherit"] });
}

function seriesFile(high, low) {
  const path = workPath("series.bin");
  const bytes = new Float32Array(2 * high.length);
  bytes.set(high, 0);
  bytes.set(low, high.length);
  writeFileSync(path, bytes);
  return path;
}

function floats(path) {
  const bytes = readFileSync(path);
  return new Float32Array(bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.byteLength));
}

/** The native library's ten series over the bars, then the trusted series: Float32Arrays, selector 1 first. */
export function nativeBatch(high, low) {
  const out = workPath("values.bin");
  native("batch", seriesFile(high, low), out);
  const all = floats(out);
  return Array.from({ length: 11 }, (_, k) => all.subarray(k * high.length, (k + 1) * high.length));
}

/** The image of a native stream given the bars. */
export function nativeImage(high, low) {
  const out = workPath("native.image");
  native("stream", seriesFile(high, low), out);
  return new Uint8Array(readFileSync(out));
}

/** A native stream loaded from `image` and given the bars: their values (bar by bar) and its new image. */
export function nativeContinue(image, high, low) {
  const imagePath = workPath("given.image");
  writeFileSync(imagePath, image);
  const values = workPath("values.bin"), next = workPath("next.image");
  native("continue", imagePath, seriesFile(high, low), values, next);
  return { values: floats(values), image: new Uint8Array(readFileSync(next)) };
}

/** A small, seeded generator of numbers in [0, 1). */
export function random(seed) {
  let state = seed >>> 0 || 1;
  return () => {
    state ^= state << 13;
    state >>>= 0;
    state ^= state >>> 17;
    state ^= state << 5;
    state >>>= 0;
    return state / 2 ** 32;
  };
}

function bars(count, middle) {
  const high = new Float64Array(count), low = new Float64Array(count);
  for (let k = 0; k < count; k++) {
    const [m, half] = middle(k);
    high[k] = m + half;
    low[k] = m - half;
  }
  return { high, low };
}

/** The tests' series: walks, drifting cycles, flat, extreme prices, NaN and infinities. */
export function generatedSeries() {
  const next = random(20260415);
  let price = 100;
  const walk = bars(3000, () => {
    price += (next() - 0.5) * 2;
    return [price, 0.2 + next()];
  });
  const cycles = bars(2500, (k) => [100 + 8 * Math.sin((2 * Math.PI * k) / (12 + 20 * (k / 2500))) + k * 0.002,
    0.5 + 0.25 * Math.cos(k / 7)]);
  const flat = bars(700, (k) => [42, k % 50 < 25 ? 0 : 0.5]);
  const extreme = bars(1200, (k) => {
    const scale = [3e38, 1e-38, 1e-44, 1e30, 1][Math.floor(k / 240)];
    return [scale * (1 + 0.5 * Math.sin(k / 3)), scale * 0.25 * next()];
  });
  const steady = bars(1100, (k) => [50 + 5 * Math.sin((2 * Math.PI * k) / 20), 1]); // period sums that tie with 360
  const withNaN = bars(900, (k) => [k === 400 ? NaN : 100 + 5 * Math.sin(k / 4), 1]);
  const withInfinity = bars(900, (k) => [k === 300 ? Infinity : 100 + 5 * Math.sin(k / 5), k === 600 ? -Infinity : 1]);
  const small = Object.fromEntries([0, 1, 6, 7, 8, 513].map((n) => [`walk of ${n}`, slice(walk, n)]));
  return { walk, cycles, flat, extreme, steady, "NaN": withNaN, "infinities": withInfinity, ...small };
}

function slice({ high, low }, count) {
  return { high: high.slice(0, count), low: low.slice(0, count) };
}

/** The bits of a float32 value. */
export function bits(value) {
  return new Uint32Array(Float32Array.of(value).buffer)[0];
}

/**
 * Whether two Float32Arrays hold the same bits from bar `from` on; the
 * first differing bar as a message otherwise (null when equal).
 */
export function firstDifference(actual, expected, from = 0) {
  if (actual.length !== expected.length) return `lengths ${actual.length} and ${expected.length}`;
  const a = new Uint32Array(actual.buffer, actual.byteOffset, actual.length);
  const e = new Uint32Array(expected.buffer, expected.byteOffset, expected.length);
  for (let k = from; k < a.length; k++) {
    if (a[k] !== e[k]) {
      return `bar ${k}: ${actual[k]} (0x${a[k].toString(16)}) instead of ${expected[k]} (0x${e[k].toString(16)})`;
    }
  }
  return null;
}

/** Every element of `values` (from `from` up to `to`) is NaN. */
export function allNaN(values, from = 0, to = values.length) {
  for (let k = from; k < to; k++) if (!Number.isNaN(values[k])) return false;
  return true;
}

// The cycle measurement over the WebAssembly build of the two C libraries
// (the batch call and the stream). The module imports nothing: it exports
// its memory, the C functions, malloc and free, so this file is all the
// glue there is. It runs in Node and in browsers alike; the entry files
// (index.mjs, index.cjs, browser.mjs) say where the module comes from.

import {
  NO_VALUE_BITS,
  OUTPUT_TABLE,
  STREAM_CODES,
  STREAM_VALUES,
  TRUST_BELOW_DB,
  VERSION,
  WARM_UP_BARS,
} from "./tables.mjs";

/** The ten outputs' names, in the library's order (selector 1 first). */
const OUTPUTS = Object.freeze(OUTPUT_TABLE.map((row) => row[0]));

// Any spelling of an output (smoothPeriod, smooth-period, smooth_period,
// SNR) by its letters alone, lower-cased: the canonical name and selector.
const BY_LETTERS = new Map(OUTPUT_TABLE.map(([name, , selector]) => [letters(name), { name, selector }]));

// "trusted" is the trust rule's series (1, 0; NaN on the warm-up bars),
// which no selector gives.
const TRUSTED = { name: "trusted", selector: 0 };
BY_LETTERS.set("trusted", TRUSTED);

function letters(name) {
  return name.toLowerCase().replace(/[-_]/g, "");
}

// The library counts bars in a signed 32-bit integer.
const MAX_BARS = 2 ** 31 - 1;
const MISSING = ["raise", "skip", "keep"];
const STREAM_MISSING = ["raise", "keep"];
const SKIP_OR_KEEP =
  'pass { missing: "skip" } to leave such bars out of the measurement, ' +
  'or { missing: "keep" } to take them as they come';
const SPOILS = "a missing or infinite price would spoil every later value of the stream";
const KEEP_STREAM = 'make the stream with { missing: "keep" } to take such prices as they come';

let ready = null; // the promise of init
let wasm = null; // the module's exports once it is instantiated
let heapF32 = new Float32Array(0);
let heapU8 = new Uint8Array(0);
let barView = new Float32Array(0); // the ten values of barValues
let scratchAt = 0; // one block of memory for a call's arrays, grown as needed
let scratchBytes = 0;
let barValues = 0; // a push's ten values and a load's error code
let loadedHandle = 0; // the stream that Stream.load hands to the constructor

/** A failed stream call: `code` is the C library's error code, `codeName`
 * its name (ERROR_NO_BAR), the message the library's own text. */
class StreamError extends Error {
  constructor(code) {
    super(`cycleperiod stream: ${errorText(code)}`);
    this.name = "StreamError";
    this.code = code;
    this.codeName = CODE_NAMES.get(code) ?? "UNKNOWN";
  }
}

const CODE_NAMES = new Map(Object.entries(STREAM_CODES).map(([name, code]) => [code, name]));

/**
 * Loads the WebAssembly module once; later calls return the same promise.
 * `source`: a URL (http(s) or, in Node, file:), a path in Node, a Response
 * (or a promise of one), the module's bytes, or a WebAssembly.Module.
 */
function init(source) {
  if (ready === null) {
    ready = (async () => {
      start((await instantiate(source)).exports);
    })();
    // A failed load may be tried again.
    ready.catch(() => {
      ready = null;
    });
  }
  return ready;
}

async function instantiate(source) {
  source = await source;
  if (source === undefined || source === null) {
    throw new TypeError("init needs the module: a URL, a path, a Response or its bytes");
  }
  if (source instanceof WebAssembly.Module) return WebAssembly.instantiate(source, {});
  if (typeof source === "string" || source instanceof URL) source = await fetched(source);
  if (typeof Response !== "undefined" && source instanceof Response) {
    if (!source.ok) throw new Error(`cycleperiod: cannot load the module from ${source.url}: ${source.status}`);
    if (WebAssembly.instantiateStreaming && source.headers.get("content-type") === "application/wasm") {
      return (await WebAssembly.instantiateStreaming(source, {})).instance;
    }
    source = await source.arrayBuffer();
  }
  if (!(source instanceof ArrayBuffer || ArrayBuffer.isView(source))) {
    throw new TypeError(`init: cannot load the module from ${describe(source)}`);
  }
  return (await WebAssembly.instantiate(source, {})).instance;
}

// A URL or a path: a file's bytes in Node (whose fetch reads no files), a
// Response elsewhere.
async function fetched(location) {
  const text = String(location);
  const node = typeof process !== "undefined" && process.versions != null && process.versions.node != null;
  if (node && (text.startsWith("file:") || !/^[a-z][a-z0-9+.-]+:/i.test(text))) {
    const { readFile } = await import(/* webpackIgnore: true */ "node:fs/promises");
    return readFile(text.startsWith("file:") ? new URL(text) : text);
  }
  return fetch(location);
}

function start(exports) {
  const needed = ["memory", "malloc", "free", "CyclePeriod", "CyclePeriodStreamCreate", "CyclePeriodStreamPush",
    "CyclePeriodStreamPushBars", "CyclePeriodStreamRevise", "CyclePeriodStreamSave", "CyclePeriodStreamLoad",
    "CyclePeriodStreamBars", "CyclePeriodStreamFree", "CyclePeriodStreamErrorText", "CyclePeriodJsFirstUnusable",
    "CyclePeriodTrusted", "CyclePeriodStreamSetTrustBelow", "CyclePeriodStreamTrusted"];
  const absent = needed.filter((name) => !(name in exports));
  if (absent.length) throw new Error(`cycleperiod: not the cycleperiod module (it lacks ${absent.join(", ")})`);
  wasm = exports;
  barValues = wasm.malloc(4 * STREAM_VALUES + 8); // and a trusted flag
  if (barValues === 0) throw new Error("cycleperiod: no memory for the module's first bytes");
  views();
}

function loaded() {
  if (wasm === null) {
    throw new Error("cycleperiod: the WebAssembly module is not loaded yet: `await init()` first " +
      "(importing the ES module in Node does it)");
  }
  return wasm;
}

// The views of the module's memory, made again whenever it has grown (which
// detaches the buffer that the old views stand on).
function views() {
  const buffer = wasm.memory.buffer;
  heapF32 = new Float32Array(buffer);
  heapU8 = new Uint8Array(buffer);
  barView = new Float32Array(buffer, barValues, STREAM_VALUES);
}

function fresh() {
  if (heapU8.byteLength === 0) views();
}

// `bytes` of the module's memory for one call's arrays (no call holds it
// past its return).
function scratch(bytes) {
  if (bytes > scratchBytes) {
    if (scratchAt !== 0) wasm.free(scratchAt);
    scratchAt = wasm.malloc(bytes);
    scratchBytes = scratchAt === 0 ? 0 : bytes;
    if (scratchAt === 0) throw new RangeError(`cycleperiod: no memory in the module for ${bytes} bytes`);
  }
  fresh();
  return scratchAt;
}

// The batch call's work memory for `bars` bars, where the library takes it
// from the caller: [its address (0 when it cannot be had), its size].
let workAt = 0;
let workBytes = 0n;
function work(bars) {
  const bytes = wasm.CyclePeriodWorkBytes(bars);
  if (bytes > workBytes) {
    if (workAt !== 0) wasm.free(workAt);
    workAt = bytes > 0xffffffffn ? 0 : wasm.malloc(Number(bytes));
    workBytes = workAt === 0 ? 0n : bytes;
  }
  return [workAt, workBytes];
}

function errorText(code) {
  if (wasm === null) return `error ${code}`;
  const at = wasm.CyclePeriodStreamErrorText(code);
  fresh();
  let end = at;
  while (heapU8[end] !== 0) end++;
  return new TextDecoder().decode(heapU8.subarray(at, end));
}

function describe(value) {
  if (value === null) return "null";
  if (Array.isArray(value)) return "an array";
  if (typeof value === "object") return `a ${value.constructor?.name ?? "object"}`;
  if (typeof value === "string") return JSON.stringify(value.length > 40 ? value.slice(0, 40) + "…" : value);
  return `${String(value)} (${typeof value})`;
}

function outputOf(output) {
  const found = typeof output === "string" ? BY_LETTERS.get(letters(output)) : undefined;
  if (found === undefined) {
    throw new RangeError(`unknown output ${describe(output)}; the outputs are: ${OUTPUTS.join(", ")}, trusted ` +
      "(also as the command line spells them: smooth-period, in any case)");
  }
  return found;
}

function missingOf(options, allowed, known = ["missing"]) {
  if (options === undefined || options === null) return "raise";
  if (typeof options !== "object") throw new TypeError(`options must be an object, not ${describe(options)}`);
  const unknown = Object.keys(options).filter((key) => !known.includes(key));
  if (unknown.length) throw new TypeError(`unknown option ${unknown.join(", ")}: the options are ${known.join(", ")}`);
  const missing = options.missing === undefined ? "raise" : options.missing;
  if (!allowed.includes(missing)) {
    throw new RangeError(`missing must be one of ${allowed.map((m) => `"${m}"`).join(", ")}, not ${describe(missing)}`);
  }
  return missing;
}

// Prices as the library takes them: written as single precision into the
// module's memory at float index `at`. Returns the row of the first price
// given as missing (null or undefined in an array), or -1.
function isTyped(values) {
  return values instanceof Float32Array || values instanceof Float64Array ||
    (ArrayBuffer.isView(values) && !(values instanceof DataView) && typeof values[0] !== "bigint");
}

function writePrices(values, name, at, count) {
  if (isTyped(values)) {
    heapF32.set(values, at);
    return -1;
  }
  let given = -1;
  for (let row = 0; row < count; row++) {
    const value = values[row];
    if (typeof value === "number") {
      heapF32[at + row] = value;
    } else if (value === null || value === undefined) {
      heapF32[at + row] = NaN;
      if (given < 0) given = row;
    } else {
      throw new TypeError(`${name}: prices must be numbers, got ${describe(value)} at row ${row}`);
    }
  }
  return given;
}

function lengthOf(values, name) {
  const array = Array.isArray(values) ||
    (ArrayBuffer.isView(values) && !(values instanceof DataView) &&
      !(typeof BigInt64Array !== "undefined" && (values instanceof BigInt64Array || values instanceof BigUint64Array)));
  if (!array) {
    throw new TypeError(`${name}: expected a Float32Array, a Float64Array or an array of numbers, ` +
      `got ${describe(values)}`);
  }
  return values.length;
}

function pairedLength(high, low) {
  const count = lengthOf(high, "high");
  const other = lengthOf(low, "low");
  if (count !== other) throw new RangeError(`high and low differ in length: ${count} and ${other} bars`);
  if (count > MAX_BARS) throw new RangeError(`${count} bars: the library takes at most ${MAX_BARS} bars in one call`);
  return count;
}

// The first bar whose high or low is not finite, or -1.
function firstUnusable(h, l, count) {
  const row = wasm.CyclePeriodJsFirstUnusable(h * 4, l * 4, count);
  fresh();
  return row;
}

// Typed prices copied in and checked a block at a time, so that the check
// finds each block still in the cache: the first bar not finite, or -1.
const CHECK_BLOCK = 8192;
function copyChecked(high, low, h, l, count) {
  let first = -1;
  for (let begin = 0; begin < count; begin += CHECK_BLOCK) {
    const end = Math.min(count, begin + CHECK_BLOCK);
    heapF32.set(high.subarray(begin, end), h + begin);
    heapF32.set(low.subarray(begin, end), l + begin);
    if (first < 0) {
      const row = wasm.CyclePeriodJsFirstUnusable((h + begin) * 4, (l + begin) * 4, end - begin);
      if (row >= 0) first = begin + row;
    }
  }
  return first;
}

function describeMissing(h, l, row, givenHigh, givenLow) {
  const high = heapF32[h + row];
  const which = row === givenHigh || !Number.isFinite(high) ? "high" : "low";
  const value = which === "high" ? high : heapF32[l + row];
  const given = which === "high" ? row === givenHigh : row === givenLow;
  return `${which} is ${given ? "missing" : String(value)} at row ${row}`;
}

// A call's prices in the module's memory (high at float index h, low at l,
// `extra` floats after them for the call's results), after the missing-bar
// policy: the bars measured, and where each stands (null: every bar).
function preparedPrices(high, low, missing, extra) {
  const count = pairedLength(high, low);
  const base = scratch(4 * (2 * count + extra)) >> 2;
  const h = base, l = base + count;
  let givenHigh = -1, givenLow = -1, first;
  if (isTyped(high) && isTyped(low)) {
    first = copyChecked(high, low, h, l, count);
  } else {
    givenHigh = writePrices(high, "high", h, count);
    givenLow = writePrices(low, "low", l, count);
    first = firstUnusable(h, l, count);
  }
  if (first < 0) return { h, l, count, measured: count, kept: null, base };
  if (missing === "raise") {
    const row = Math.min(first, ...[givenHigh, givenLow].filter((r) => r >= 0));
    throw new RangeError(`${describeMissing(h, l, row, givenHigh, givenLow)}: ${SKIP_OR_KEEP}`);
  }
  if (missing === "keep") return { h, l, count, measured: count, kept: null, base };
  // skip: the usable bars moved to the front, in order.
  const kept = [];
  for (let row = 0; row < count; row++) {
    if (Number.isFinite(heapF32[h + row]) && Number.isFinite(heapF32[l + row])) {
      heapF32[h + kept.length] = heapF32[h + row];
      heapF32[l + kept.length] = heapF32[l + row];
      kept.push(row);
    }
  }
  heapF32.copyWithin(h + kept.length, l, l + kept.length);
  return { h, l: h + kept.length, count, measured: kept.length, kept, base };
}

// One selector over prepared prices, into a new Float32Array of every bar.
function measured(prices, selector, result, out = undefined) {
  const { h, l, measured: bars } = prices;
  if (bars > 0) {
    heapF32[result] = NaN;
    if (wasm.CyclePeriodWithWork === undefined) {
      wasm.CyclePeriod(h * 4, l * 4, selector, bars, result * 4);
    } else {
      // One work buffer, kept in the module for every call.
      const [at, bytes] = work(bars);
      if (at !== 0) wasm.CyclePeriodWithWork(h * 4, l * 4, selector, bars, result * 4, at, bytes);
    }
    fresh();
    // Every call that runs marks bar 0; the library leaves the array as it
    // was when it cannot obtain its work memory.
    if (new Uint32Array(heapF32.buffer, result * 4, 1)[0] !== NO_VALUE_BITS) {
      throw new RangeError(`cycleperiod: the library could not obtain its work memory for ${bars} bars ` +
        "(88 bytes a bar)");
    }
  }
  let values;
  if (prices.kept === null) {
    if (out === undefined) {
      values = heapF32.slice(result, result + bars);
    } else {
      values = out;
      values.set(heapF32.subarray(result, result + bars));
    }
    values.fill(NaN, 0, Math.min(WARM_UP_BARS, bars));
  } else {
    values = (out ?? new Float32Array(prices.count)).fill(NaN);
    // Placed as bits, so that every value keeps them (a NaN's too).
    const placed = new Uint32Array(values.buffer), from = new Uint32Array(heapF32.buffer);
    const kept = prices.kept;
    for (let k = WARM_UP_BARS; k < bars; k++) placed[kept[k]] = from[result + k];
  }
  return values;
}

/**
 * One series of the measurement, one value per bar (NaN on the warm-up
 * bars and on bars left out).
 */
function cyclePeriod(high, low, output = "smoothPeriod", options = undefined) {
  loaded();
  if (options === undefined && typeof output === "object" && output !== null) {
    options = output;
    output = "smoothPeriod";
  }
  const { selector } = outputOf(output);
  const missing = missingOf(options, MISSING, ["missing", "trustBelow", "out"]);
  const threshold = trustBelowOf(options);
  const out = resultOut(options?.out, pairedLength(high, low));
  const prices = preparedPrices(high, low, missing, 0);
  // Room for the result after the prices (the prices stay where they are).
  const result = ensureAfter(prices, 1);
  return selector === 0 ? trustedOver(prices, threshold, result, out) : measured(prices, selector, result, out);
}

// The caller's array for a series (undefined: a new one), one value per bar.
function resultOut(out, count) {
  if (out === undefined) return undefined;
  if (!(out instanceof Float32Array)) throw new TypeError(`out must be a Float32Array, not ${describe(out)}`);
  if (out.length !== count) throw new RangeError(`out holds ${out.length} values: give one for each of the ${count} bars`);
  return out;
}

// Whether the options ask for the trusted series: true or false.
function trustedOf(options) {
  const trusted = options?.trusted ?? false;
  if (typeof trusted !== "boolean") throw new TypeError(`trusted is ${describe(trusted)}: give true or false`);
  return trusted;
}

// The trust threshold of the options, in decibels: a finite number.
function trustBelowOf(options) {
  const value = options?.trustBelow ?? TRUST_BELOW_DB;
  if (typeof value !== "number") throw new TypeError(`trustBelow is ${describe(value)}: give a number of decibels`);
  if (!Number.isFinite(value)) throw new RangeError(`trustBelow is ${value}: give a finite number of decibels`);
  return value;
}

// The trust rule's series over prepared prices (1 or 0; NaN on the warm-up
// bars and on bars left out), into a new Float32Array of every bar.
function trustedOver(prices, threshold, result, out = undefined) {
  const { h, l, measured: bars } = prices;
  const code = wasm.CyclePeriodTrusted(h * 4, l * 4, bars, threshold, result * 4);
  fresh();
  if (code !== 0) throw new StreamError(code);
  const values = (out ?? new Float32Array(prices.count)).fill(NaN);
  for (let k = WARM_UP_BARS; k < bars; k++) values[prices.kept === null ? k : prices.kept[k]] = heapF32[result + k];
  return values;
}

// Room for `series` results after the prepared prices: grows the scratch
// block, keeping the prices, when they do not fit.
function ensureAfter(prices, series) {
  const end = prices.base + 2 * prices.count;
  const needed = 4 * (end - prices.base + series * prices.count);
  if (needed > scratchBytes) {
    const saved = heapF32.slice(prices.base, end);
    const base = scratch(needed) >> 2;
    heapF32.set(saved, base);
    prices.h += base - prices.base;
    prices.l += base - prices.base;
    prices.base = base;
  }
  return prices.base + 2 * prices.count;
}

/** All ten series, as an object of Float32Arrays by the names in OUTPUTS
 * (and "trusted" with { trusted: true }). */
function cyclePeriods(high, low, options = undefined) {
  loaded();
  const missing = missingOf(options, MISSING, ["missing", "trusted", "trustBelow"]);
  const threshold = trustBelowOf(options);
  const trusted = trustedOf(options);
  const prices = preparedPrices(high, low, missing, 1);
  const result = ensureAfter(prices, 1);
  const all = {};
  for (const [name, , selector] of OUTPUT_TABLE) all[name] = measured(prices, selector, result);
  if (trusted) all.trusted = trustedOver(prices, threshold, result);
  return all;
}

const streams =
  typeof FinalizationRegistry === "undefined" ? null : new FinalizationRegistry((handle) => wasm.CyclePeriodStreamFree(handle));

// A price for the stream: a number, or null/undefined as missing (NaN).
function streamPrice(value, name) {
  if (typeof value === "number") return value;
  if (value === null || value === undefined) return NaN;
  throw new TypeError(`${name}: a price must be a number, not ${describe(value)}`);
}

function refuseUnusable(high, low) {
  const which = Number.isFinite(Math.fround(high)) ? "low" : "high";
  const value = which === "high" ? high : low;
  throw new RangeError(`${which} is ${value === null || value === undefined ? "missing" : String(Math.fround(value))}: ` +
    `${SPOILS}; the stream is unchanged (${KEEP_STREAM})`);
}

function valuesOut(out) {
  if (out === undefined) return new Float32Array(STREAM_VALUES);
  if (!(out instanceof Float32Array) || out.length < STREAM_VALUES) {
    throw new TypeError(`out must be a Float32Array of at least ${STREAM_VALUES} values, not ${describe(out)}`);
  }
  return out;
}

/**
 * The measurement's state after the bars given so far: push a bar, revise
 * the newest one, save and load the state.
 */
class Stream {
  #handle;
  #missing;
  #raise;
  #bars; // the bars pushed, as a number (exact up to 2^53: enough for the warm-up)

  constructor(options = undefined) {
    const loading = loadedHandle;
    loadedHandle = 0;
    this.#missing = missingOf(options, STREAM_MISSING,
      loading !== 0 ? ["missing"] : ["missing", "trusted", "trustBelow"]);
    this.#raise = this.#missing === "raise";
    const threshold = trustBelowOf(options);
    // The trust rule runs only when asked for (trusted, or a threshold):
    // other streams do no work for it.
    const trusted = trustedOf(options) || options?.trustBelow !== undefined;
    const exports = loaded();
    const handle = loading !== 0 ? loading : exports.CyclePeriodStreamCreate();
    if (handle === 0) throw new StreamError(STREAM_CODES.ERROR_MEMORY);
    if (loading === 0 && trusted) exports.CyclePeriodStreamSetTrustBelow(handle, threshold);
    fresh();
    this.#handle = handle;
    this.#bars = Number(exports.CyclePeriodStreamBars(handle));
    if (streams !== null) streams.register(this, handle, this);
  }

  /** A stream from the bytes that save() gave (here, natively or anywhere). */
  static load(image, options = undefined) {
    const missing = missingOf(options, STREAM_MISSING, ["missing", "trusted"]);
    const trusted = trustedOf(options);
    const exports = loaded();
    let bytes;
    if (image instanceof ArrayBuffer) bytes = new Uint8Array(image);
    else if (ArrayBuffer.isView(image)) bytes = new Uint8Array(image.buffer, image.byteOffset, image.byteLength);
    else throw new TypeError(`image must be a Uint8Array, an ArrayBuffer or a Buffer, not ${describe(image)}`);
    if (bytes.length > MAX_BARS) throw new StreamError(STREAM_CODES.ERROR_IMAGE_TRAILING);
    const at = scratch(Math.max(bytes.length, 1));
    heapU8.set(bytes, at);
    const handle = exports.CyclePeriodStreamLoad(at, bytes.length, barValues);
    fresh();
    if (handle === 0) throw new StreamError(new Int32Array(heapU8.buffer, barValues, 1)[0]);
    // Asked for trust, a stream saved without the rule starts it now.
    if (trusted && exports.CyclePeriodStreamTrusted(handle, barValues) === STREAM_CODES.ERROR_NO_TRUST) {
      exports.CyclePeriodStreamSetTrustBelow(handle, TRUST_BELOW_DB);
    }
    fresh();
    loadedHandle = handle;
    return new Stream({ missing });
  }

  /** Appends a bar; its ten values (NaN during the warm-up). */
  push(high, low, out = undefined) {
    out = this.#bar("CyclePeriodStreamPush", high, low, out);
    this.#bars += 1;
    return this.#copy(out);
  }

  /** Replaces the newest bar's prices; its ten values again. */
  revise(high, low, out = undefined) {
    return this.#copy(this.#bar("CyclePeriodStreamRevise", high, low, out));
  }

  // One bar through the named export: the prices checked, then the call; the array to fill.
  #bar(name, high, low, out) {
    const handle = this.#live();
    const h = streamPrice(high, "high"), l = streamPrice(low, "low");
    if (this.#raise && !(Number.isFinite(Math.fround(h)) && Number.isFinite(Math.fround(l)))) refuseUnusable(high, low);
    out = valuesOut(out);
    const code = wasm[name](handle, h, l, barValues);
    if (code !== 0) throw new StreamError(code);
    return out;
  }

  #copy(out) {
    if (this.#bars <= WARM_UP_BARS) return out.fill(NaN, 0, STREAM_VALUES);
    if (barView.length === 0) views();
    out.set(barView); // as bytes: every NaN keeps its bits
    return out;
  }

  /** Appends a block of bars in one call (all or nothing); their values, bar by bar. */
  pushMany(highs, lows) {
    const handle = this.#live();
    const count = pairedLength(highs, lows);
    const base = scratch(4 * count * (2 + STREAM_VALUES)) >> 2;
    const h = base, l = base + count, values = base + 2 * count;
    const givenHigh = writePrices(highs, "high", h, count);
    const givenLow = writePrices(lows, "low", l, count);
    if (this.#raise) {
      const first = firstUnusable(h, l, count);
      if (first >= 0) {
        const row = Math.min(first, ...[givenHigh, givenLow].filter((r) => r >= 0));
        throw new RangeError(`${describeMissing(h, l, row, givenHigh, givenLow)}: ${SPOILS}; no bar was taken ` +
          `(${KEEP_STREAM})`);
      }
    }
    const code = wasm.CyclePeriodStreamPushBars(handle, h * 4, l * 4, count, values * 4);
    fresh();
    if (code !== 0) throw new StreamError(code);
    const result = heapF32.slice(values, values + count * STREAM_VALUES);
    const warm = Math.max(0, Math.min(count, WARM_UP_BARS - this.#bars));
    result.fill(NaN, 0, warm * STREAM_VALUES);
    this.#bars += count;
    return result;
  }

  /** The stream's image: the C library's bytes, loadable by every interface. */
  save() {
    const handle = this.#live();
    const size = wasm.CyclePeriodStreamSave(handle, 0, 0);
    if (size < 0) throw new StreamError(size);
    const at = scratch(size);
    const written = wasm.CyclePeriodStreamSave(handle, at, size);
    fresh();
    if (written < 0) throw new StreamError(written);
    return heapU8.slice(at, at + written);
  }

  /** The number of bars pushed: a number up to 2^53 - 1, a bigint above. */
  get bars() {
    const bars = wasm.CyclePeriodStreamBars(this.#live());
    return bars <= BigInt(Number.MAX_SAFE_INTEGER) ? Number(bars) : bars;
  }

  /** Whether the newest bar's cycle is to be trusted: 1 or 0 (NaN during the warm-up). */
  get trusted() {
    const code = wasm.CyclePeriodStreamTrusted(this.#live(), barValues + 4 * STREAM_VALUES);
    fresh();
    if (code !== 0) throw new StreamError(code);
    return this.#bars <= WARM_UP_BARS ? NaN : heapF32[(barValues >> 2) + STREAM_VALUES];
  }

  /** The stream's missing-bar policy: "raise" or "keep". */
  get missing() {
    return this.#missing;
  }

  /** Frees the stream's memory in the module; later calls throw. */
  free() {
    if (this.#handle !== 0) {
      if (streams !== null) streams.unregister(this);
      wasm.CyclePeriodStreamFree(this.#handle);
      this.#handle = 0;
    }
  }

  #live() {
    if (this.#handle === 0) throw new Error("cycleperiod stream: the stream has been freed");
    return this.#handle;
  }

}

if (typeof Symbol.dispose === "symbol") {
  Object.defineProperty(Stream.prototype, Symbol.dispose, {
    value: function dispose() {
      this.free();
    },
    writable: true,
    configurable: true,
  });
}

export { OUTPUTS, Stream, StreamError, TRUST_BELOW_DB, VERSION, WARM_UP_BARS, cyclePeriod, cyclePeriods, init };

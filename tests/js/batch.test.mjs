// cyclePeriod and cyclePeriods: the native library's bits for every
// selector, the spellings of the outputs, the missing-bar policies and the
// refusals of wrong inputs.
import assert from "node:assert/strict";
import { describe, test } from "node:test";

import { allNaN, cp, firstDifference, generatedSeries, nativeBatch } from "./support.mjs";

const series = generatedSeries();

describe("every selector gives the native library's bits", () => {
  for (const [name, { high, low }] of Object.entries(series)) {
    test(name, () => {
      const expected = nativeBatch(high, low);
      const all = cp.cyclePeriods(high, low, { missing: "keep", trusted: true });
      assert.deepEqual(Object.keys(all), [...cp.OUTPUTS, "trusted"]);
      for (const trusted of [all.trusted, cp.cyclePeriod(high, low, "trusted", { missing: "keep" })]) {
        assert.ok(allNaN(trusted, 0, Math.min(cp.WARM_UP_BARS, high.length)), "trusted: warm-up bars not NaN");
        assert.equal(firstDifference(trusted, expected[10], cp.WARM_UP_BARS), null, "trusted");
      }
      cp.OUTPUTS.forEach((output, k) => {
        const one = cp.cyclePeriod(high, low, output, { missing: "keep" });
        for (const values of [one, all[output]]) {
          assert.ok(values instanceof Float32Array && values.length === high.length);
          assert.ok(allNaN(values, 0, Math.min(cp.WARM_UP_BARS, high.length)), `${output}: warm-up bars not NaN`);
          assert.equal(firstDifference(values, expected[k], cp.WARM_UP_BARS), null, `${output} (selector ${k + 1})`);
        }
      });
    });
  }

  test("from a Float32Array, a Float64Array and an array of numbers alike", () => {
    const { high, low } = series.walk;
    const expected = nativeBatch(high, low)[0];
    for (const convert of [(a) => Float32Array.from(a), (a) => a, (a) => Array.from(a)]) {
      assert.equal(firstDifference(cp.cyclePeriod(convert(high), convert(low)), expected, cp.WARM_UP_BARS), null);
    }
  });
});

test("outputs by their names in JavaScript, on the command line, with underscores, in any case", () => {
  const { high, low } = series.cycles;
  const snr = cp.cyclePeriod(high, low, "snr");
  for (const spelling of ["SNR", "Snr"]) assert.deepEqual(cp.cyclePeriod(high, low, spelling), snr);
  const period = cp.cyclePeriod(high, low);
  for (const spelling of ["smoothPeriod", "smooth-period", "smooth_period", "Smooth-Period", "SMOOTHPERIOD"]) {
    assert.deepEqual(cp.cyclePeriod(high, low, spelling), period);
  }
  assert.deepEqual(cp.cyclePeriod(high, low, { missing: "keep" }), period);
  assert.deepEqual(cp.OUTPUTS, ["smoothPeriod", "inPhase", "quadrature", "snr", "instPeriod", "deltaPhase", "phase",
    "phaseRatio", "absPhaseRatio", "phaseAngle"]);
  assert.ok(Object.isFrozen(cp.OUTPUTS));
});

describe("missing prices", () => {
  const { high, low } = series.walk;
  const gaps = { 10: "NaN", 11: "null", 500: "Infinity", 1700: "undefined", 2999: "-Infinity" };
  const given = (values, side) =>
    Array.from(values, (v, k) => (gaps[k] === undefined || (side === "low") !== (k === 500) ? v :
      { NaN, null: null, Infinity, undefined, "-Infinity": -Infinity }[gaps[k]]));
  const h = given(high, "high"), l = given(low, "low");

  test('"raise" (the default) names the first one', () => {
    assert.throws(() => cp.cyclePeriod(h, l), {
      name: "RangeError",
      message: /^high is NaN at row 10: pass \{ missing: "skip" \}.*\{ missing: "keep" \}/,
    });
    assert.throws(() => cp.cyclePeriods(high.slice(0, 20), [...low.slice(0, 12), null, ...low.slice(13, 20)]),
      { name: "RangeError", message: /^low is missing at row 12:/ });
    assert.throws(() => cp.cyclePeriod([1, 2, Infinity], [0, 1, 2], "snr", { missing: "raise" }),
      { message: /^high is Infinity at row 2:/ });
  });

  test('"skip" measures the other bars as if the gaps were not there, and gives the gaps NaN', () => {
    const bad = new Set(Object.keys(gaps).map(Number));
    const keptHigh = high.filter((_, k) => !bad.has(k)), keptLow = low.filter((_, k) => !bad.has(k));
    const expected = nativeBatch(keptHigh, keptLow);
    const all = cp.cyclePeriods(h, l, { missing: "skip" });
    cp.OUTPUTS.forEach((output, selector) => {
      const values = all[output];
      assert.equal(values.length, high.length);
      const kept = values.filter((_, k) => !bad.has(k));
      assert.ok([...bad].every((k) => Number.isNaN(values[k])));
      assert.ok(allNaN(kept, 0, cp.WARM_UP_BARS));
      assert.equal(firstDifference(kept, expected[selector], cp.WARM_UP_BARS), null, output);
    });
  });

  test("typed arrays, checked block by block as they are copied in, name the same bar as arrays of numbers", () => {
    // Long enough for several blocks, with gaps on either side of their edges.
    const count = 20_000;
    const wave = (shift) => Float32Array.from({ length: count }, (_, k) => 100 + 5 * Math.sin(k / 3) + shift);
    for (const [side, row, value] of [["high", 8191, NaN], ["low", 8192, -Infinity], ["low", 19_999, Infinity]]) {
      const prices = { high: wave(1), low: wave(0) };
      prices[side][row] = value;
      if (row + 1 < count) prices[side === "high" ? "low" : "high"][row + 1] = NaN; // a later gap, in the other
      const message = new RegExp(`^${side} is ${String(value)} at row ${row}:`);
      assert.throws(() => cp.cyclePeriod(prices.high, prices.low), { name: "RangeError", message });
      assert.throws(() => cp.cyclePeriod(Array.from(prices.high), prices.low), { name: "RangeError", message });
      for (const missing of ["skip", "keep"]) {
        const typed = cp.cyclePeriod(prices.high, prices.low, "phase", { missing });
        const numbers = cp.cyclePeriod(Array.from(prices.high), Array.from(prices.low), "phase", { missing });
        assert.equal(firstDifference(typed, numbers, 0), null, `${side} ${row} ${missing}`);
      }
    }
  });

  test('"keep" takes them as the C function does (missing as NaN)', () => {
    const asNaN = (values) => values.map((v) => (v === null || v === undefined ? NaN : v));
    const expected = nativeBatch(Float32Array.from(asNaN(h)), Float32Array.from(asNaN(l)));
    assert.equal(firstDifference(cp.cyclePeriod(h, l, "phase", { missing: "keep" }), expected[6], 7), null);
  });
});

test("wrong inputs are refused with a clear error", () => {
  const ok = [1, 2, 3];
  const cases = [
    [() => cp.cyclePeriod(ok, [1, 2]), RangeError, /^high and low differ in length: 3 and 2 bars$/],
    [() => cp.cyclePeriods(ok, [1, 2]), RangeError, /differ in length/],
    [() => cp.cyclePeriod(ok, ok, "period"), RangeError, /^unknown output "period"; the outputs are: smoothPeriod, /],
    [() => cp.cyclePeriod(ok, ok, 3), RangeError, /^unknown output 3 \(number\)/],
    [() => cp.cyclePeriod(ok, ok, "snr", { missing: "drop" }), RangeError, /^missing must be one of "raise", "skip", "keep", not "drop"$/],
    [() => cp.cyclePeriod(ok, ok, "snr", "skip"), TypeError, /^options must be an object/],
    [() => cp.cyclePeriod(ok, ok, "snr", { mising: "skip" }), TypeError, /^unknown option mising: the options are missing, trustBelow, out$/],
    [() => cp.cyclePeriod(ok, ok, "snr", { out: new Float64Array(3) }), TypeError, /^out must be a Float32Array, not a Float64Array$/],
    [() => cp.cyclePeriod(ok, ok, "snr", { out: new Float32Array(4) }), RangeError, /^out holds 4 values: give one for each of the 3 bars$/],
    [() => cp.cyclePeriod(ok, ok, "trusted", { trustBelow: "12" }), TypeError, /^trustBelow is "12": give a number of decibels$/],
    [() => cp.cyclePeriods(ok, ok, { trustBelow: Infinity }), RangeError, /^trustBelow is Infinity: give a finite/],
    [() => cp.cyclePeriods(ok, ok, { trusted: 1 }), TypeError, /^trusted is 1 \(number\): give true or false$/],
    [() => cp.cyclePeriod("123", ok), TypeError, /^high: expected a Float32Array, a Float64Array or an array of numbers, got "123"/],
    [() => cp.cyclePeriod(ok, { length: 3 }), TypeError, /^low: expected/],
    [() => cp.cyclePeriod(ok, new BigInt64Array(3)), TypeError, /^low: expected/],
    [() => cp.cyclePeriod([1, "2", 3], ok), TypeError, /^high: prices must be numbers, got "2" at row 1$/],
    [() => cp.cyclePeriod(ok, [1, true, 3]), TypeError, /^low: prices must be numbers, got true \(boolean\) at row 1$/],
    [() => cp.cyclePeriods(ok, [1, 2, 3n]), TypeError, /^low: prices must be numbers, got 3 \(bigint\) at row 2$/],
  ];
  for (const [call, kind, message] of cases) assert.throws(call, (error) => error instanceof kind && message.test(error.message), String(call));
});

test("no bars, and fewer than the warm-up", () => {
  assert.deepEqual(cp.cyclePeriod([], []), new Float32Array(0));
  assert.ok(allNaN(cp.cyclePeriod([1, 2, 3], [0, 1, 2], "phase")));
  const everything = cp.cyclePeriods(new Float32Array(0), new Float32Array(0), { missing: "skip" });
  assert.ok(Object.values(everything).every((values) => values.length === 0));
  assert.ok(allNaN(cp.cyclePeriod([NaN, 1], [0, 0], "snr", { missing: "skip" })));
});

test("the inputs are left as they were, and each result is the caller's own", () => {
  const { high, low } = series.cycles;
  const h = Float32Array.from(high), copy = h.slice();
  const first = cp.cyclePeriod(h, low);
  const second = cp.cyclePeriod(h, low);
  assert.deepEqual(h, copy);
  first[100] = -1;
  assert.notEqual(second[100], -1);
  assert.equal(first.buffer.byteLength, h.length * 4); // not a view of the module's memory
});

test("out: the values written into the caller's array, the same bits as a new one", () => {
  const { high, low } = series.walk;
  const gapped = Array.from(high);
  gapped[40] = null;
  const out = new Float32Array(high.length).fill(-1);
  for (const [h, output, missing] of [[high, "snr", "raise"], [high, "trusted", "raise"], [gapped, "phase", "skip"],
    [gapped, "trusted", "skip"], [gapped, "smoothPeriod", "keep"]]) {
    const expected = cp.cyclePeriod(h, low, output, { missing });
    assert.equal(cp.cyclePeriod(h, low, output, { missing, out }), out);
    assert.equal(firstDifference(out, expected, 0), null, `${output} ${missing}`);
  }
});

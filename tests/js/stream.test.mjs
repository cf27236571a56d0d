// The Stream: random mixes of pushes, block pushes, revisions and image
// round trips against the native batch call, bit for bit; images both ways
// between the native library and the module; counts past 2^53; errors.
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { describe, test } from "node:test";

import { allNaN, cp, firstDifference, generatedSeries, nativeBatch, nativeContinue, nativeImage, random } from "./support.mjs";

const series = generatedSeries();
const VALUES = 10;
const STREAM_CODES = { ERROR_NOT_AN_IMAGE: -10, ERROR_IMAGE_VERSION: -11, ERROR_IMAGE_TRUNCATED: -12,
  ERROR_IMAGE_TRAILING: -13, ERROR_IMAGE_CORRUPT: -14 };

// Drives a stream through the bars at random: single pushes (into a reused
// array or a new one), blocks, revisions of the newest bar (a few wrong
// prices first, then the final ones) and save/load round trips. Returns
// the last values given for each bar.
function randomMix(high, low, seed, missing) {
  const next = random(seed);
  let stream = new cp.Stream({ missing });
  const values = new Float32Array(high.length * VALUES);
  const reused = new Float32Array(VALUES);
  let bar = 0;
  while (bar < high.length) {
    const choice = next();
    if (choice < 0.3) {
      const count = Math.min(high.length - bar, 1 + Math.floor(next() * 700));
      const block = stream.pushMany(high.subarray(bar, bar + count), Array.from(low.subarray(bar, bar + count)));
      assert.equal(block.length, count * VALUES);
      values.set(block, bar * VALUES);
      bar += count;
    } else {
      // A forming bar: pushed with other prices, revised, then given its own.
      const revisions = choice < 0.6 ? 0 : 1 + Math.floor(next() * 3);
      const wrong = () => [high[bar] + (next() - 0.5) * 4, low[bar] - next()];
      let out = revisions > 0 ? stream.push(...wrong()) : stream.push(high[bar], low[bar], reused);
      for (let r = 1; r < revisions; r++) out = stream.revise(...wrong());
      if (revisions > 0) out = stream.revise(high[bar], low[bar], next() < 0.5 ? reused : undefined);
      values.set(out.subarray(0, VALUES), bar * VALUES);
      bar += 1;
    }
    if (next() < 0.05) {
      const image = stream.save();
      stream.free();
      stream = cp.Stream.load(image, { missing });
      assert.equal(stream.bars, bar);
    }
  }
  assert.equal(stream.bars, high.length);
  stream.free();
  return values;
}

describe("random mixes of pushes, blocks, revisions and reloads give the native batch call's bits", () => {
  let seed = 1;
  for (const [name, { high, low }] of Object.entries(series)) {
    test(name, () => {
      const expected = nativeBatch(high, low);
      const values = randomMix(high, low, seed++, "keep");
      for (let selector = 0; selector < VALUES; selector++) {
        const column = values.filter((_, k) => k % VALUES === selector);
        assert.ok(allNaN(column, 0, Math.min(cp.WARM_UP_BARS, high.length)));
        assert.equal(firstDifference(column, expected[selector], cp.WARM_UP_BARS), null, cp.OUTPUTS[selector]);
      }
    });
  }
});

describe("images both ways between the native library and the module", () => {
  const { high, low } = series.walk;
  const cut = 1234;

  test("the module's image of a history is the native one, byte for byte", () => {
    const stream = new cp.Stream();
    stream.pushMany(high.subarray(0, cut), low.subarray(0, cut));
    assert.deepEqual(stream.save(), nativeImage(high.subarray(0, cut), low.subarray(0, cut)));
    stream.free();
  });

  test("a native image continues in the module, and the module's in the native library", () => {
    const native = nativeImage(high.subarray(0, cut), low.subarray(0, cut));
    const stream = cp.Stream.load(native);
    const rest = [high.subarray(cut), low.subarray(cut)];
    const values = stream.pushMany(...rest);
    const natively = nativeContinue(native, ...rest);
    assert.equal(firstDifference(values, natively.values), null);
    assert.deepEqual(stream.save(), natively.image);

    const mine = cp.Stream.load(native).save();
    assert.deepEqual(nativeContinue(mine, ...rest).image, stream.save());
    stream.free();
  });

  test("the checked-in image of a fixed history loads and saves back byte for byte", () => {
    const fixed = readFileSync(new URL("../stream/fixed-history.image", import.meta.url));
    const stream = cp.Stream.load(fixed);
    assert.deepEqual(stream.save(), new Uint8Array(fixed));
    assert.equal(typeof stream.bars, "number");
    stream.free();
  });
});

// CRC-32 as zlib computes it, for images edited here.
function crc32(bytes) {
  let crc = ~0;
  for (const byte of bytes) {
    crc ^= byte;
    for (let k = 0; k < 8; k++) crc = (crc >>> 1) ^ (0xedb88320 & -(crc & 1));
  }
  return ~crc >>> 0;
}

// An image of `image`'s state with the bar count set to `bars`: the stream
// numbers bars past 2^30 so that the state holds for any count.
function withBars(image, bars) {
  const edited = image.slice();
  const view = new DataView(edited.buffer);
  view.setBigUint64(8, bars, true);
  view.setUint32(edited.length - 4, crc32(edited.subarray(0, edited.length - 4)), true);
  return edited;
}

test("bars is a number up to 2^53 - 1 and a bigint above; long streams continue as short ones; a full one refuses", () => {
  // Counts congruent modulo 128 continue alike (the stream numbers its bars
  // from 2^30 on modulo 2^30).
  const { high, low } = series.cycles;
  const given = 1024, more = 127;
  const original = new cp.Stream();
  original.pushMany(high.subarray(0, given), low.subarray(0, given));
  const image = original.save();
  const expected = original.pushMany(high.subarray(given, given + more), low.subarray(given, given + more));
  original.free();
  for (const [bars, before, after] of [[2n ** 31n, 2 ** 31, 2 ** 31 + more], [2n ** 53n - 128n, 2 ** 53 - 128, 2 ** 53 - 1],
    [2n ** 53n, 2n ** 53n, 2n ** 53n + 127n],
    [2n ** 63n - 128n, 2n ** 63n - 128n, 2n ** 63n - 1n]]) {
    const stream = cp.Stream.load(withBars(image, bars));
    assert.equal(stream.bars, before);
    const values = stream.pushMany(high.subarray(given, given + more), low.subarray(given, given + more));
    assert.equal(firstDifference(values, expected), null, String(bars));
    assert.equal(stream.bars, after);
    if (after === 2n ** 63n - 1n) {
      assert.throws(() => stream.push(1, 0), { name: "StreamError", codeName: "ERROR_FULL", message: /^cycleperiod stream: / });
      assert.throws(() => stream.pushMany([1], [0]), { name: "StreamError", codeName: "ERROR_FULL" });
      assert.equal(stream.bars, after);
    }
    stream.free();
  }
});

describe("errors", () => {
  test("the C library's codes and texts", () => {
    const stream = new cp.Stream();
    assert.throws(() => stream.revise(1, 0), (error) => error instanceof cp.StreamError && error.code === -2 &&
      error.codeName === "ERROR_NO_BAR" && /^cycleperiod stream: .*push/.test(error.message));
    const image = (() => {
      stream.pushMany(series.walk.high.subarray(0, 100), series.walk.low.subarray(0, 100));
      return stream.save();
    })();
    const bad = [
      [new Uint8Array(0), "ERROR_IMAGE_TRUNCATED"],
      [new TextEncoder().encode("not an image at all"), "ERROR_NOT_AN_IMAGE"],
      [image.subarray(0, image.length - 1), "ERROR_IMAGE_TRUNCATED"],
      [Uint8Array.of(...image, 0), "ERROR_IMAGE_TRAILING"],
      [(() => { const b = image.slice(); b[40] ^= 1; return b; })(), "ERROR_IMAGE_CORRUPT"],
      [(() => { const b = image.slice(); b[4] = 99; return b; })(), "ERROR_IMAGE_VERSION"],
    ];
    for (const [bytes, codeName] of bad) {
      assert.throws(() => cp.Stream.load(bytes), { name: "StreamError", codeName, code: STREAM_CODES[codeName] });
    }
    assert.throws(() => cp.Stream.load("CPST"), { name: "TypeError", message: /^image must be a Uint8Array/ });
    // An ArrayBuffer and a Buffer are images too.
    assert.equal(cp.Stream.load(image.buffer.slice(0)).bars, 100);
    assert.equal(cp.Stream.load(Buffer.from(image)).bars, 100);
    stream.free();
  });

  test('"raise" refuses missing and infinite prices and leaves the stream as it was; "keep" takes them', () => {
    const stream = new cp.Stream();
    assert.equal(stream.missing, "raise");
    stream.pushMany([10, 11, 12], [9, 10, 11]);
    const before = stream.save();
    const cases = [
      [() => stream.push(NaN, 1), /^high is NaN: a missing or infinite price would spoil every later value/],
      [() => stream.push(1, null), /^low is missing: .*the stream is unchanged \(make the stream with \{ missing: "keep" \}/],
      [() => stream.revise(1, -Infinity), /^low is -Infinity: /],
      [() => stream.push(4e38, 1), /^high is Infinity: /],
      [() => stream.pushMany([1, 2, 3], [0, undefined, 1]), /^low is missing at row 1: .*no bar was taken/],
      [() => stream.pushMany([1, 2], [1]), /^high and low differ in length/],
    ];
    for (const [call, message] of cases) assert.throws(call, { name: "RangeError", message });
    assert.deepEqual(stream.save(), before);
    assert.throws(() => stream.push("1", 0), { name: "TypeError", message: /^high: a price must be a number, not "1"$/ });
    assert.throws(() => stream.push(1, 0, new Float64Array(10)), { name: "TypeError", message: /^out must be a Float32Array/ });
    assert.throws(() => stream.push(1, 0, new Float32Array(9)), TypeError);
    assert.throws(() => new cp.Stream({ missing: "skip" }), { name: "RangeError", message: /^missing must be one of "raise", "keep"/ });
    stream.free();

    const keep = new cp.Stream({ missing: "keep" });
    keep.pushMany([10, 11, NaN], [9, 10, 11]);
    keep.push(null, 1);
    assert.equal(keep.bars, 4);
    keep.free();
  });

  test("a freed stream refuses every call but free; Symbol.dispose frees it where the runtime has it", () => {
    const stream = new cp.Stream();
    stream.push(1, 0);
    stream.free();
    stream.free();
    for (const call of [() => stream.push(1, 0), () => stream.revise(1, 0), () => stream.pushMany([1], [0]),
      () => stream.save(), () => stream.bars]) {
      assert.throws(call, { message: "cycleperiod stream: the stream has been freed" });
    }
    if (typeof Symbol.dispose === "symbol") {
      const disposed = new cp.Stream();
      disposed[Symbol.dispose]();
      assert.throws(() => disposed.push(1, 0), /freed/);
    }
  });
});

test("pushMany's warm-up rows are NaN, from any start", () => {
  const { high, low } = series.walk;
  const stream = new cp.Stream();
  stream.pushMany(high.subarray(0, 3), low.subarray(0, 3));
  const block = stream.pushMany(high.subarray(3, 20), low.subarray(3, 20));
  assert.ok(allNaN(block, 0, 4 * VALUES));
  assert.ok(!Number.isNaN(block[4 * VALUES]));
  assert.deepEqual(stream.pushMany([], []), new Float32Array(0));
  stream.free();
});

test("streams go on as before when a large call grows the module's memory", () => {
  const { high, low } = series.cycles;
  const stream = new cp.Stream(), twin = new cp.Stream();
  const out = new Float32Array(10);
  stream.pushMany(high.subarray(0, 100), low.subarray(0, 100));
  twin.pushMany(high.subarray(0, 100), low.subarray(0, 100));
  // 2,000,000 bars: their prices, values and work memory need more than the module has had.
  const many = 2_000_000;
  const big = cp.cyclePeriod(new Float32Array(many).fill(100), new Float32Array(many).fill(99), "phase");
  assert.equal(big.length, many);
  for (let k = 100; k < 200; k++) {
    stream.push(high[k], low[k], out);
    assert.deepEqual(out, twin.push(high[k], low[k]));
  }
  assert.deepEqual(stream.save(), twin.save());
  stream.free();
  twin.free();
});

test("a stream's trusted flag is the trusted series' bar by bar, with its threshold kept in its image", () => {
  const { high, low } = series.cycles;
  for (const trustBelow of [cp.TRUST_BELOW_DB, 3]) {
    const expected = cp.cyclePeriod(high, low, "trusted", { trustBelow });
    assert.ok(expected.some((v) => v === 1) && expected.some((v) => v === 0), "both kinds of bar occur");
    let stream = new cp.Stream({ trustBelow });
    assert.throws(() => stream.trusted, { name: "StreamError", codeName: "ERROR_NO_BAR" });
    for (let k = 0; k < high.length; k++) {
      stream.push(high[k], low[k]);
      if (k === 1000) stream = cp.Stream.load(stream.save());
      assert.ok(Object.is(stream.trusted, expected[k]), `bar ${k}: ${stream.trusted} instead of ${expected[k]}`);
    }
    stream.free();
  }
  assert.throws(() => cp.Stream.load(new cp.Stream().save(), { trustBelow: 3 }), { name: "TypeError",
    message: /^unknown option trustBelow: the options are missing, trusted$/ });
});

test("a stream without the trust rule gives the same values, and images of both kinds continue", () => {
  const { high, low } = series.cycles;
  const cut = 700;
  const expected = cp.cyclePeriod(high, low, "trusted");
  const without = new cp.Stream(), withRule = new cp.Stream({ trusted: true });
  assert.deepEqual(without.pushMany(high.subarray(0, cut), low.subarray(0, cut)),
    withRule.pushMany(high.subarray(0, cut), low.subarray(0, cut)));
  assert.throws(() => without.trusted, { name: "StreamError", codeName: "ERROR_NO_TRUST" });
  const a = without.save(), b = withRule.save();
  // The images differ only in the trust fields: zeros and the flag 4 without the rule.
  assert.deepEqual(a.subarray(0, 832), b.subarray(0, 832));
  const fields = new Uint8Array(1356 - 832);
  fields[8] = 4;
  assert.deepEqual(a.subarray(832, 1356), fields);
  const streams = [without, withRule, cp.Stream.load(a), cp.Stream.load(b), cp.Stream.load(a, { trusted: true })];
  assert.throws(() => streams[2].trusted, { name: "StreamError", codeName: "ERROR_NO_TRUST" });
  for (let k = cut; k < high.length; k++) {
    const values = streams.map((s) => s.push(high[k], low[k]));
    for (const v of values) assert.deepEqual(v, values[0]);
    assert.ok(Object.is(streams[1].trusted, expected[k]) && Object.is(streams[3].trusted, expected[k]), `bar ${k}`);
    assert.ok(streams[4].trusted === 0 || streams[4].trusted === 1);
  }
  assert.deepEqual(streams[2].save(), without.save());
  assert.deepEqual(streams[3].save(), withRule.save());
  for (const s of streams) s.free();
});

// A TypeScript program over the package's declarations: check_types.sh
// type-checks it (it is not run). Each @ts-expect-error line must be an error.
import { OUTPUTS, Stream, StreamError, TRUST_BELOW_DB, VERSION, WARM_UP_BARS, cyclePeriod, cyclePeriods, init } from "cycleperiod";
import type { CyclePeriods, Missing, OutputName } from "cycleperiod";

await init();
const high = new Float64Array([10, 11, 12]);
const low = [9, 10, null];
const period: Float32Array = cyclePeriod(high, low, "smooth-period", { missing: "skip" });
const snr: Float32Array = cyclePeriod(high, low, { missing: "keep" });
const all: CyclePeriods = cyclePeriods(Float32Array.from(high), [9, 10, 11], { trusted: true, trustBelow: 10 });
const trust: Float32Array | undefined = all.trusted;
const first: OutputName = OUTPUTS[0];
const phase: Float32Array = all.phase;
const policy: Missing = "raise";
const counts: number = WARM_UP_BARS + VERSION.length + period.length + snr.length + phase.length;

const stream = new Stream({ missing: "keep" });
const out = new Float32Array(10);
stream.push(101.5, 99.75, out);
const revised: Float32Array = stream.revise(102, 99.75);
const block: Float32Array = stream.pushMany([1, 2], new Float32Array([0, 1]));
const image: Uint8Array = stream.save();
const copy = Stream.load(image, { missing: "raise" });
const bars: number | bigint = copy.bars;
const kept: "raise" | "keep" = copy.missing;
const flag: number = stream.trusted + TRUST_BELOW_DB;
copy.free();
stream[Symbol.dispose]();
try {
  copy.revise(1, 0);
} catch (error) {
  if (error instanceof StreamError) console.log(error.code, error.codeName, error.message);
}
console.log(first, policy, counts, revised, block, bars, kept, trust, flag);

// @ts-expect-error: an unknown option
cyclePeriod(high, low, "snr", { skip: true });
// @ts-expect-error: no "skip" for a stream
new Stream({ missing: "skip" });
// @ts-expect-error: prices are numbers
cyclePeriods(["1"], ["2"]);
// @ts-expect-error: not an array of prices
cyclePeriod({ length: 3 }, [1, 2, 3]);
// @ts-expect-error: a push takes two prices
stream.push(1);
// @ts-expect-error: bars is read-only
copy.bars = 3;

// The cycleperiod package: the dominant cycle period of price series, bar
// by bar, from the C library built for WebAssembly (the same bits).

declare global {
  interface SymbolConstructor {
    /** The symbol of `using` declarations, where the runtime has it (Node 18.18 and 20.4 on). */
    readonly dispose: unique symbol;
  }
}

/** The name of one of the ten series, as JavaScript spells it. */
export type OutputName =
  | "smoothPeriod"
  | "inPhase"
  | "quadrature"
  | "snr"
  | "instPeriod"
  | "deltaPhase"
  | "phase"
  | "phaseRatio"
  | "absPhaseRatio"
  | "phaseAngle";

/**
 * An output as JavaScript spells it, or as the command line does
 * (`"smooth-period"`), or with underscores (`"smooth_period"`); in any case;
 * or `"trusted"`, the trust rule's series (1 or 0 a bar).
 */
export type OutputSpelling = OutputName | "trusted" | string;

/**
 * Prices, oldest bar first: a typed array of numbers or an array of numbers
 * (`null` and `undefined` are missing prices); rounded to single precision,
 * as the library takes them.
 */
export type Prices =
  | Float32Array
  | Float64Array
  | Int8Array
  | Uint8Array
  | Uint8ClampedArray
  | Int16Array
  | Uint16Array
  | Int32Array
  | Uint32Array
  | readonly (number | null | undefined)[];

/**
 * What to do with a bar whose high or low is missing (NaN, `null`,
 * `undefined`) or infinite: `"raise"` refuses it with a RangeError naming
 * the first one; `"skip"` leaves such bars out (the others are measured as
 * if they were not there) and gives them NaN; `"keep"` takes them as they
 * come, as the C function does (one NaN then spoils every later value).
 */
export type Missing = "raise" | "skip" | "keep";

/** The options of cyclePeriod and cyclePeriods. */
export interface MeasureOptions {
  /** The missing-bar policy; `"raise"` when not given. */
  missing?: Missing;
  /** The trust rule's threshold in decibels (TRUST_BELOW_DB when not given), for `"trusted"`. */
  trustBelow?: number;
  /** cyclePeriods only: also give the `trusted` series. */
  trusted?: boolean;
  /**
   * cyclePeriod only: a Float32Array of one value per bar to write the
   * series into (and return) in place of a new one, so that a loop can
   * reuse one array.
   */
  out?: Float32Array;
}

/** The options of a Stream. */
export interface StreamOptions {
  /**
   * `"raise"` (the default) refuses a missing or infinite price with a
   * RangeError and leaves the stream as it was; `"keep"` takes it as it comes.
   */
  missing?: "raise" | "keep";
  /**
   * Run the trust rule, for `trusted` (so does a `trustBelow`); other
   * streams do no work for it. Stream.load: start it on a stream saved
   * without it (at TRUST_BELOW_DB, with an empty history).
   */
  trusted?: boolean;
  /**
   * The trust rule's threshold in decibels (TRUST_BELOW_DB when not given);
   * a loaded stream keeps its image's and takes no other.
   */
  trustBelow?: number;
}

/** All ten series, each a Float32Array of one value per bar, and the trusted series when asked for. */
export type CyclePeriods = { [name in OutputName]: Float32Array } & { trusted?: Float32Array };

/** Where init finds the WebAssembly module. */
export type ModuleSource =
  | string
  | URL
  | Response
  | PromiseLike<Response>
  | ArrayBuffer
  | ArrayBufferView
  | WebAssembly.Module;

/** The ten outputs' names, in the library's order (selector 1 first). */
export declare const OUTPUTS: readonly OutputName[];

/** The first bars of every series, which get no value (NaN). */
export declare const WARM_UP_BARS: number;

/** The trust rule's threshold unless one is given, in decibels. */
export declare const TRUST_BELOW_DB: number;

/** The package's version, the project's. */
export declare const VERSION: string;

/**
 * Loads the WebAssembly module, once; later calls return the same promise.
 * In Node, importing the ES module has done it already. In a browser and
 * from CommonJS, `await init()` before any other call: without an argument
 * it takes cycleperiod.wasm from beside the package's files.
 * @param source a URL (in Node also a file: URL or a path), a Response,
 *   the module's bytes, or a compiled WebAssembly.Module.
 */
export declare function init(source?: ModuleSource): Promise<void>;

/**
 * One series of the cycle measurement, one value per bar.
 * @param high the bars' upper prices, oldest first.
 * @param low the bars' lower prices, in the same order and of the same length.
 * @param output the series (default `"smoothPeriod"`), by a name in OUTPUTS
 *   or as the command line spells it.
 * @param options `missing`: what to do with missing or infinite prices.
 * @returns one value per bar; NaN on the first WARM_UP_BARS measured bars
 *   and on bars left out.
 * @throws {RangeError} lengths that differ, an unknown output or policy, a
 *   missing price under `"raise"`, more than 2^31 - 1 bars.
 * @throws {TypeError} prices that are not numbers.
 */
export declare function cyclePeriod(
  high: Prices,
  low: Prices,
  output?: OutputSpelling,
  options?: MeasureOptions,
): Float32Array;
/** cyclePeriod(high, low, options): the smoothed period, with options. */
export declare function cyclePeriod(high: Prices, low: Prices, options: MeasureOptions): Float32Array;

/**
 * All ten series of the cycle measurement.
 * Takes `high`, `low` and `options` as cyclePeriod does, and throws as it does.
 * @returns an object of ten Float32Arrays keyed by the names in OUTPUTS.
 */
export declare function cyclePeriods(high: Prices, low: Prices, options?: MeasureOptions): CyclePeriods;

/**
 * A failed stream call. The message is the C library's own text after
 * "cycleperiod stream: ".
 */
export declare class StreamError extends Error {
  /** The C library's error code (negative). */
  readonly code: number;
  /** The code's name after CYCLEPERIOD_STREAM_, e.g. "ERROR_NO_BAR". */
  readonly codeName: string;
}

/**
 * The measurement's state after the bars given so far (about 2 KB in the
 * module's memory). Every value is, bit for bit, what cyclePeriods gives
 * for that bar over the same history (after revisions, over the final
 * prices). Free it with free() (or `using`); a FinalizationRegistry frees
 * streams that are collected unfreed.
 */
export declare class Stream {
  /**
   * A stream with no bars yet.
   * @param options `missing`: `"raise"` (the default) or `"keep"`.
   */
  constructor(options?: StreamOptions);

  /**
   * A stream from an image that save() gave, here or from any other
   * interface (the C library, Python), on any platform.
   * @throws {StreamError} bytes that are not one whole, intact image.
   */
  static load(image: ArrayBuffer | ArrayBufferView, options?: StreamOptions): Stream;

  /**
   * Appends a bar.
   * @param out where to write the values (a Float32Array of at least 10),
   *   so that a loop can reuse one array; a new one when not given.
   * @returns the bar's ten values, in the order of OUTPUTS (NaN during the
   *   warm-up).
   * @throws {RangeError} a missing or infinite price under `"raise"` (the
   *   stream is unchanged).
   * @throws {StreamError} the stream already holds 2^63 - 1 bars.
   */
  push(high: number, low: number, out?: Float32Array): Float32Array;

  /**
   * Appends a block of bars in one call, all or nothing.
   * @returns their values, bar by bar: element 10 k + j is the value of
   *   OUTPUTS[j] for the k-th bar.
   * @throws {RangeError} lengths that differ, or a missing or infinite price
   *   under `"raise"` (no bar is taken).
   */
  pushMany(highs: Prices, lows: Prices): Float32Array;

  /**
   * Replaces the newest bar's prices.
   * @returns its ten values again, as push does.
   * @throws {StreamError} no bar has been pushed yet.
   */
  revise(high: number, low: number, out?: Float32Array): Float32Array;

  /** The stream's image: the same bytes as the C library writes. */
  save(): Uint8Array;

  /** The number of bars pushed: a number up to 2^53 - 1, a bigint above. */
  readonly bars: number | bigint;

  /**
   * Whether the newest bar's cycle is to be trusted: 1 or 0 (NaN during the
   * warm-up), as cyclePeriod(..., "trusted") gives it.
   * @throws {StreamError} no bar has been pushed yet (ERROR_NO_BAR), or the
   * stream does not run the trust rule (ERROR_NO_TRUST: make it with
   * `{ trusted: true }`).
   */
  readonly trusted: number;

  /** The stream's missing-bar policy. */
  readonly missing: "raise" | "keep";

  /** Frees the stream's memory; any later call but free throws. */
  free(): void;

  /** free(), for `using stream = new Stream()` where the runtime has it. */
  [Symbol.dispose](): void;
}

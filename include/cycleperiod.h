/* cycleperiod.h: the public interface of the cycle-period library.
 *
 * The library exports one function, CyclePeriod. A host passes the upper and
 * lower price of every bar (oldest bar first), a selector and the number of
 * bars, and receives one value per bar: the dominant cycle period of the
 * price series, in bars, or one of the intermediate series of its
 * measurement. Every call stands alone: the library keeps no state, reads and
 * writes no files, and is safe to call from several threads at once as long
 * as each call has its own result array.
 *
 * This header compiles as C99 and as C++.
 */
#ifndef CYCLEPERIOD_H
#define CYCLEPERIOD_H

#include <stdint.h>

/* CYCLEPERIOD_API marks the one exported function. Define CYCLEPERIOD_BUILDING
 * only while building the library itself; hosts leave it undefined. */
#if defined(_WIN32) || defined(__CYGWIN__)
#if defined(CYCLEPERIOD_BUILDING)
#define CYCLEPERIOD_API __declspec(dllexport)
#else
#define CYCLEPERIOD_API __declspec(dllimport)
#endif
/* The calling convention is cdecl on every platform, stated explicitly for
 * 32-bit Windows hosts whose compilers may default to another. */
#define CYCLEPERIOD_CALL __cdecl
#else
#define CYCLEPERIOD_API __attribute__((visibility("default")))
#define CYCLEPERIOD_CALL
#endif

#ifdef __cplusplus
extern "C" {
#endif

/** The series that CyclePeriod writes into its result array. The codes are
 *  part of the binary interface and are never renumbered. */
enum CycleOutput {
  /** Smoothed dominant cycle period, in bars (0 to 50). The main result. */
  SmoothPeriod = 1,
  /** In-phase component of the detrended median price, in price units. */
  InPhase = 2,
  /** Quadrature component of the detrended median price, in price units. */
  Quadrature = 3,
  /** Smoothed signal-to-noise measure, in decibels. */
  Snr = 4,
  /** Instantaneous cycle period, in bars: 0, or a whole number 6 to 50. */
  InstPeriod = 5,
  /** Phase change of the bar, in degrees (1 to 60). */
  DeltaPhase = 6,
  /** Phase angle, in degrees (0 to 360). */
  Phase = 7,
  /** Ratio of the two-bar sums of the quadrature and in-phase components. */
  PhaseRatio = 8,
  /** Absolute value of PhaseRatio. */
  AbsPhaseRatio = 9,
  /** Arctangent of AbsPhaseRatio, in radians (0 to pi/2). */
  PhaseAngle = 10
};

/** Number of bars at the start of every series that get no computed value. */
#define CYCLEPERIOD_WARM_UP_BARS 7

/** Bit pattern of the no-value mark: 0x7F7FC99E, the single-precision value
 *  nearest to 3.4e38. It is NOT FLT_MAX (0x7F7FFFFF): compare with
 *  CYCLEPERIOD_NO_VALUE, or compare bit patterns. */
#define CYCLEPERIOD_NO_VALUE_BITS 0x7F7FC99EU

/** The no-value mark written to bars that have no computed value, as a float
 *  constant (3.4e38f rounds to exactly that bit pattern). The cast keeps it a
 *  float where the host's compiler evaluates float expressions in a wider
 *  type (32-bit x87 code, FLT_EVAL_METHOD 2), so that `value ==
 *  CYCLEPERIOD_NO_VALUE` holds there too. */
#define CYCLEPERIOD_NO_VALUE ((float)3.4e38f)

/** Computes one cycle series over `count` bars.
 *
 *  @param high      upper price of each bar, oldest first; only read.
 *  @param low       lower price of each bar, same order; only read.
 *  @param selector  a CycleOutput code: which series goes into `result`.
 *  @param count     number of bars: the element count of all three arrays.
 *  @param result    receives one value per bar; only written.
 *
 *  Bars 0 to 6 receive CYCLEPERIOD_NO_VALUE, whatever the selector. Bars
 *  from 7 on receive the selected series, rounded to single precision; with
 *  a selector outside 1 to 10 they keep the caller's values.
 *
 *  Bad calls are answered safely and silently:
 *  - `count` zero or negative, or a null array: nothing is read or written.
 *  - `count` from 1 to 6: result[0] to result[count - 1] receive the mark.
 *  - work memory that cannot be obtained: `result` is left as it was.
 *  - at a bar whose smoothed range is not above zero the signal-to-noise
 *    measure (selector 4) holds the previous bar's value.
 *  `result` may be the same array as `high` or `low`: every bar's prices are
 *  read before that bar's result is written.
 *
 *  Prices are taken as they come: a NaN or infinite price is not detected,
 *  and it spoils the values of its bar and of every later bar, which may
 *  still look valid (finite, in range). A host leaves such bars out or
 *  refuses them before the call.
 */
CYCLEPERIOD_API void CYCLEPERIOD_CALL CyclePeriod(const float* high, const float* low,
                                                  int32_t selector, int32_t count, float* result);

#ifdef __cplusplus
}
#endif

#endif /* CYCLEPERIOD_H */

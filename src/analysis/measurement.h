// What every stage of the measurement shares: the warm-up, the limits of the
// phase change, and the arithmetic the stages rely on.
//
// The stages are templates over a bar state: any type with a member for each
// series of the table in bar_series.h, indexed by bar number (l) and holding
// doubles, and PeriodSums, a PeriodSearch. The batch call keeps whole series
// there, a stream keeps the last few bars; the stages read and write both
// alike and know neither.
#pragma once

#include <cfloat>
#include <cstdint>

#include "cycleperiod.h"

// The stages compute in IEEE double, each formula in the order it is coded,
// and give the same bits on every platform; a build that reassociates,
// flushes subnormals or computes in a wider precision would silently change
// the results.
#if defined(__FAST_MATH__)
#error "the measurement must not be built with -ffast-math"
#endif
#if !defined(FLT_EVAL_METHOD) || FLT_EVAL_METHOD != 0
#error "float and double must be evaluated at their own precision (FLT_EVAL_METHOD 0)"
#endif

namespace cycleperiod {

// Bars 0 to 6 get no computed value; the bar steps start at bar 7.
inline constexpr int32_t WarmUpBars = CYCLEPERIOD_WARM_UP_BARS;

// The phase change per bar is held between these limits, in degrees.
inline constexpr double MinPhaseChange = 1.0;
inline constexpr double MaxPhaseChange = 60.0;

// The longest backward sum of phase changes: positions 0 to 50.
inline constexpr int32_t PeriodWindow = 51;

// The mid price of a bar: the prices widened to double before the sum, so
// that two prices near the single-precision maximum do not overflow.
inline double MedianPrice(float high, float low) {
  return (static_cast<double>(high) + static_cast<double>(low)) * 0.5;
}

}  // namespace cycleperiod

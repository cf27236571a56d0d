// Median detrending and the quadrature filter: the first stage of the
// measurement, run on every bar from 7 on whatever the selector.
#pragma once

#include <cstdint>

#include "entry/work_set.h"

namespace cycleperiod {

// The mid price of a bar: the prices widened to double before the sum, so
// that two prices near the single-precision maximum do not overflow.
inline double MedianPrice(float high, float low) {
  return (static_cast<double>(high) + static_cast<double>(low)) * 0.5;
}

// Writes bar l of Median and Detrend; 7 <= l < count.
inline void UpdateMedian(int32_t l, const float* high, const float* low, WorkSet& w) {
  w.Median[l] = MedianPrice(high[l], low[l]);
  // Detrended against the median seven bars earlier.
  w.Detrend[l] = w.Median[l] - w.Median[l - 7];
}

// Writes bar l of InPhase and Quadrature from Detrend; 7 <= l < count.
inline void UpdateFilters(int32_t l, WorkSet& w) {
  // In-phase component: feedback three bars back, so three interleaved chains.
  const double inPhaseLead = w.Detrend[l - 4] - w.Detrend[l - 2] * 0.635;
  w.InPhase[l] = inPhaseLead * 1.25 + w.InPhase[l - 3] * 0.635;

  // Quadrature component: feedback two bars back, two chains.
  const double quadratureLead = w.Detrend[l - 2] - w.Detrend[l] * 0.338;
  w.Quadrature[l] = quadratureLead + w.Quadrature[l - 2] * 0.338;
}

// Writes bar l of Median, Detrend, InPhase and Quadrature; 7 <= l < count.
inline void UpdateComponents(int32_t l, const float* high, const float* low, WorkSet& w) {
  UpdateMedian(l, high, low, w);
  UpdateFilters(l, w);
}

}  // namespace cycleperiod

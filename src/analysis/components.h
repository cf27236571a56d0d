// Median detrending and the quadrature filter: the first stage of the
// measurement, run on every bar from 7 on whatever the selector.
#pragma once

#include <cstdint>

#include "analysis/measurement.h"

namespace cycleperiod {

// Writes bar l of Median, Detrend, InPhase and Quadrature from the bar's
// prices; 7 <= l.
template <class Bars>
inline void UpdateComponents(int32_t l, float high, float low, Bars& w) {
  w.Median[l] = MedianPrice(high, low);
  // Detrended against the median seven bars earlier.
  w.Detrend[l] = w.Median[l] - w.Median[l - 7];

  // In-phase component: feedback three bars back, so three interleaved chains.
  const double inPhaseLead = w.Detrend[l - 4] - w.Detrend[l - 2] * 0.635;
  w.InPhase[l] = inPhaseLead * 1.25 + w.InPhase[l - 3] * 0.635;

  // Quadrature component: feedback two bars back, two chains.
  const double quadratureLead = w.Detrend[l - 2] - w.Detrend[l] * 0.338;
  w.Quadrature[l] = quadratureLead + w.Quadrature[l - 2] * 0.338;
}

}  // namespace cycleperiod

// Median detrending and the quadrature filter: the first stage of the
// measurement, run on every bar from 7 on whatever the selector.
#pragma once

#include <cstdint>

#include "analysis/measurement.h"

namespace cycleperiod {

// Bar l's values of the stage.
struct BarComponents {
  double median;
  double detrend;
  double inPhase;
  double quadrature;
};

// The stage's values of a bar from its prices and the earlier values it
// reads: the median 7 bars back, the detrended median 4 and 2 bars back,
// the in-phase component 3 bars back and the quadrature 2 bars back.
inline BarComponents ComponentsOf(float high, float low, double median7, double detrend4,
                                  double detrend2, double inPhase3, double quadrature2) {
  BarComponents c;
  c.median = MedianPrice(high, low);
  // Detrended against the median seven bars earlier.
  c.detrend = c.median - median7;

  // In-phase component: feedback three bars back, so three interleaved chains.
  const double inPhaseLead = detrend4 - detrend2 * 0.635;
  c.inPhase = inPhaseLead * 1.25 + inPhase3 * 0.635;

  // Quadrature component: feedback two bars back, two chains.
  const double quadratureLead = detrend2 - c.detrend * 0.338;
  c.quadrature = quadratureLead + quadrature2 * 0.338;
  return c;
}

template <class Bars>
inline void StoreComponents(int32_t l, const BarComponents& c, Bars& w) {
  w.Median[l] = c.median;
  w.Detrend[l] = c.detrend;
  w.InPhase[l] = c.inPhase;
  w.Quadrature[l] = c.quadrature;
}

// Writes bar l of Median, Detrend, InPhase and Quadrature from the bar's
// prices; 7 <= l.
template <class Bars>
inline void UpdateComponents(int32_t l, float high, float low, Bars& w) {
  const BarComponents c = ComponentsOf(high, low, w.Median[l - 7], w.Detrend[l - 4],
                                       w.Detrend[l - 2], w.InPhase[l - 3], w.Quadrature[l - 2]);
  StoreComponents(l, c, w);
}

// UpdateComponents on bars begin to end - 1, with the prices of bar l at
// high[l] and low[l]. The two feedback chains stay in registers from bar to
// bar rather than pass through memory, which would lengthen them.
template <class Bars>
inline void UpdateComponentsOverBars(int32_t begin, int32_t end, const float* high,
                                     const float* low, Bars& w) {
  double inPhase1 = w.InPhase[begin - 1], inPhase2 = w.InPhase[begin - 2];
  double inPhase3 = w.InPhase[begin - 3];
  double quadrature1 = w.Quadrature[begin - 1], quadrature2 = w.Quadrature[begin - 2];
  for (int32_t l = begin; l < end; ++l) {
    const BarComponents c = ComponentsOf(high[l], low[l], w.Median[l - 7], w.Detrend[l - 4],
                                         w.Detrend[l - 2], inPhase3, quadrature2);
    StoreComponents(l, c, w);
    inPhase3 = inPhase2;
    inPhase2 = inPhase1;
    inPhase1 = c.inPhase;
    quadrature2 = quadrature1;
    quadrature1 = c.quadrature;
  }
}

}  // namespace cycleperiod

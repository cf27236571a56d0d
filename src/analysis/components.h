// Median detrending and the quadrature filter: the first stage of the
// measurement, run on every bar from 7 on whatever the selector.
#pragma once

#include <cstdint>

#include "analysis/bar_series.h"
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

// The components of bar l from its prices and the earlier bars of the
// state; 7 <= l.
template <class Bars>
inline BarComponents ComponentsAt(int32_t l, float high, float low, const Bars& w) {
  return ComponentsOf(high, low, Earlier<Series::Median, 7>(w, l),
                      Earlier<Series::Detrend, 4>(w, l), Earlier<Series::Detrend, 2>(w, l),
                      Earlier<Series::InPhase, 3>(w, l), Earlier<Series::Quadrature, 2>(w, l));
}

// Writes bar l of Median, Detrend, InPhase and Quadrature (ComponentsAt,
// then StoreComponents) on bars begin to end - 1, with the prices of bar l at
// high[l] and low[l]. The two feedback chains stay in registers from bar to
// bar rather than pass through memory, which would lengthen them.
template <class Bars>
inline void UpdateComponentsOverBars(int32_t begin, int32_t end, const float* high,
                                     const float* low, Bars& w) {
  double inPhase1 = Earlier<Series::InPhase, 1>(w, begin);
  double inPhase2 = Earlier<Series::InPhase, 2>(w, begin);
  double inPhase3 = Earlier<Series::InPhase, 3>(w, begin);
  double quadrature1 = Earlier<Series::Quadrature, 1>(w, begin);
  double quadrature2 = Earlier<Series::Quadrature, 2>(w, begin);
  for (int32_t l = begin; l < end; ++l) {
    const BarComponents c = ComponentsOf(high[l], low[l], Earlier<Series::Median, 7>(w, l),
                                         Earlier<Series::Detrend, 4>(w, l),
                                         Earlier<Series::Detrend, 2>(w, l), inPhase3, quadrature2);
    StoreComponents(l, c, w);
    inPhase3 = inPhase2;
    inPhase2 = inPhase1;
    inPhase1 = c.inPhase;
    quadrature2 = quadrature1;
    quadrature1 = c.quadrature;
  }
}

}  // namespace cycleperiod

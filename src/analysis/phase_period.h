// Phase and cycle period: turns the two components into a phase angle, the
// phase change per bar, and the instantaneous and smoothed cycle period.
#pragma once

#include <cmath>
#include <cstdint>

#include "analysis/arctangent.h"
#include "analysis/measurement.h"
#include "analysis/period_search.h"

namespace cycleperiod {

// 180 / 3.1415926535: slightly larger than 180/pi, kept as the measurement
// has always used it.
inline constexpr double DegreesPerRadian = 57.29577951471995;

// The phase change from `previous` to `current`, held between the limits.
// The phase falls as the cycle advances: a passage down through 0 adds a
// full turn, and a rising phase counts as the least change. A NaN phase
// (from prices that are not finite) fails every comparison and gives NaN.
inline double PhaseChange(double previous, double current) {
  double delta = previous - current;
  if (previous < 90.0 && current > 270.0) delta = (previous + 360.0) - current;
  delta = delta < MinPhaseChange ? MinPhaseChange : delta;
  return delta > MaxPhaseChange ? MaxPhaseChange : delta;
}

// Places the base angle (degrees, first quadrant) in the quadrant of the
// current bar's own pair; a zero component leaves it as it is.
inline double PhaseInQuadrant(double phase, double i, double q) {
  if (i < 0.0) {
    if (q > 0.0) {
      phase = 180.0 - phase;
    } else if (q < 0.0) {
      phase = phase + 180.0;
    }
  } else if (i > 0.0 && q < 0.0) {
    phase = 360.0 - phase;
  }
  return phase;
}

// The phase of bar l from the components of bars l-1 and l.
template <class Bars>
inline double PhaseAt(int32_t l, const Bars& w) {
  // Base angle of the two-bar sums, folded into the first quadrant. A NaN
  // in-phase sum fails the test like 0 does; a NaN elsewhere gives NaN.
  const double inPhaseSum = w.InPhase[l - 1] + w.InPhase[l];
  const double quadratureSum = w.Quadrature[l] + w.Quadrature[l - 1];
  double phase = 0.0;
  if (std::fabs(inPhaseSum) > 0.0) {
    phase = ArctangentOfNonNegative(std::fabs(quadratureSum / inPhaseSum)) * DegreesPerRadian;
  }
  return PhaseInQuadrant(phase, w.InPhase[l], w.Quadrature[l]);
}

// Writes bar l of Phase as UpdatePhase does, from `angle`, the arctangent
// of the absolute phase ratio of bar l (selector 10's value), for a caller
// that needs both and computes it once. The ratio's sums are PhaseAt's, in
// another order of the quadrature sum's terms, which gives the same bits
// (only a NaN's payload may differ, and no value but NaN shows it). Where
// the in-phase sum is 0 or NaN the phase takes no arctangent: `angle` is
// not used.
template <class Bars>
inline void UpdatePhaseFromAngle(int32_t l, double angle, Bars& w) {
  const double inPhaseSum = w.InPhase[l - 1] + w.InPhase[l];
  const double phase = std::fabs(inPhaseSum) > 0.0 ? angle * DegreesPerRadian : 0.0;
  w.Phase[l] = PhaseInQuadrant(phase, w.InPhase[l], w.Quadrature[l]);
}

// Writes bar l of Phase from the components of bars l-1 and l.
template <class Bars>
inline void UpdatePhase(int32_t l, Bars& w) {
  w.Phase[l] = PhaseAt(l, w);
}

// Writes bar l of DeltaPhase, InstPeriod and SmoothPeriod from Phase.
template <class Bars>
inline void UpdatePeriod(int32_t l, Bars& w) {
  const double delta = PhaseChange(w.Phase[l - 1], w.Phase[l]);
  w.DeltaPhase[l] = delta;

  // Instantaneous period, held from the previous bar when none is found.
  const int32_t found = w.PeriodSums.Find(l, delta, w.DeltaPhase);
  const double period = found != 0 ? found : w.InstPeriod[l - 1];
  w.InstPeriod[l] = period;

  w.SmoothPeriod[l] = w.SmoothPeriod[l - 1] * 0.75 + period * 0.25;
}

// Writes bar l of Phase, DeltaPhase, InstPeriod and SmoothPeriod from the
// components of bars l-1 and l; 7 <= l. The batch loop runs the two halves
// as loops of their own, which keeps each loop's branches apart.
template <class Bars>
inline void UpdatePhaseAndPeriod(int32_t l, Bars& w) {
  UpdatePhase(l, w);
  UpdatePeriod(l, w);
}

}  // namespace cycleperiod

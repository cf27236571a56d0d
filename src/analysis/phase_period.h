// Phase and cycle period: turns the two components into a phase angle, the
// phase change per bar, and the instantaneous and smoothed cycle period.
#pragma once

#include <cmath>
#include <cstdint>

#include "analysis/arctangent.h"
#include "analysis/bar_series.h"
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
  const double inPhaseSum = Earlier<Series::InPhase, 1>(w, l) + w.InPhase[l];
  const double quadratureSum = w.Quadrature[l] + Earlier<Series::Quadrature, 1>(w, l);
  double phase = 0.0;
  if (std::fabs(inPhaseSum) > 0.0) {
    phase = ArctangentOfNonNegative(std::fabs(quadratureSum / inPhaseSum)) * DegreesPerRadian;
  }
  return PhaseInQuadrant(phase, w.InPhase[l], w.Quadrature[l]);
}

// The phase of a bar from its angle (as UpdatePhaseFromAngle has it), the
// in-phase sum of bars l-1 and l, and the bar's own components.
inline double PhaseFromAngle(double angle, double inPhaseSum, double inPhase, double quadrature) {
  const double phase = std::fabs(inPhaseSum) > 0.0 ? angle * DegreesPerRadian : 0.0;
  return PhaseInQuadrant(phase, inPhase, quadrature);
}

// Writes bar l of Phase as PhaseAt gives it, from `angle`, the arctangent
// of the absolute phase ratio of bar l (selector 10's value), for a caller
// that needs both and computes it once. The ratio's sums are PhaseAt's, in
// another order of the quadrature sum's terms, which gives the same bits
// (only a NaN's payload may differ, and no value but NaN shows it). Where
// the in-phase sum is 0 or NaN the phase takes no arctangent: `angle` is
// not used.
template <class Bars>
inline void UpdatePhaseFromAngle(int32_t l, double angle, Bars& w) {
  w.Phase[l] = PhaseFromAngle(angle, Earlier<Series::InPhase, 1>(w, l) + w.InPhase[l], w.InPhase[l],
                              w.Quadrature[l]);
}

// The instantaneous period: the position found, or the previous bar's
// period when none is found.
inline double HeldPeriod(int32_t found, double previous) { return found != 0 ? found : previous; }

// The smoothed period from its previous value and the bar's period.
inline double SmoothedPeriod(double previous, double period) {
  return previous * 0.75 + period * 0.25;
}

// Bar l's values of DeltaPhase, InstPeriod and SmoothPeriod, as written.
struct PeriodOfBar {
  double delta;
  double period;
  double smoothed;
};

// Writes bar l of InstPeriod and SmoothPeriod from DeltaPhase, `delta`
// being DeltaPhase[l], and returns the three.
template <class Bars>
inline PeriodOfBar UpdatePeriodFromChange(int32_t l, double delta, Bars& w) {
  const double period =
      HeldPeriod(w.PeriodSums.Find(l, delta, w.DeltaPhase), Earlier<Series::InstPeriod, 1>(w, l));
  w.InstPeriod[l] = period;
  const double smoothed = SmoothedPeriod(Earlier<Series::SmoothPeriod, 1>(w, l), period);
  w.SmoothPeriod[l] = smoothed;
  return {delta, period, smoothed};
}

// Writes bar l of DeltaPhase, InstPeriod and SmoothPeriod from Phase,
// `phase` being Phase[l], and returns them.
template <class Bars>
inline PeriodOfBar UpdatePeriodFromPhase(int32_t l, double phase, Bars& w) {
  const double delta = PhaseChange(Earlier<Series::Phase, 1>(w, l), phase);
  w.DeltaPhase[l] = delta;
  return UpdatePeriodFromChange(l, delta, w);
}

// UpdatePeriodFromChange on bars begin to end - 1 whose DeltaPhase is written
// already (the phase changes sit on no chain from bar to bar, and are taken
// beforehand over the whole block). The periods stay in registers from bar
// to bar rather than pass through memory, and the period search of each bar
// starts from the crossing of two bars before: two chains of guesses, each
// half as long, that give the same positions.
template <class Bars>
inline void UpdatePeriodOverBars(int32_t begin, int32_t end, Bars& w) {
  PeriodSearch& search = w.PeriodSums;
  double period = Earlier<Series::InstPeriod, 1>(w, begin);
  double smoothed = Earlier<Series::SmoothPeriod, 1>(w, begin);
  const auto step = [&](int32_t l, std::ptrdiff_t& guess) {
    period = HeldPeriod(search.FindFrom(guess, l, w.DeltaPhase[l], w.DeltaPhase), period);
    w.InstPeriod[l] = period;
    smoothed = SmoothedPeriod(smoothed, period);
    w.SmoothPeriod[l] = smoothed;
  };
  PeriodSearch::Checkpoint now = search.Save();
  std::ptrdiff_t even = now.guess, odd = now.guess;
  int32_t l = begin;
  for (; end - l >= 2; l += 2) {
    step(l, even);
    step(l + 1, odd);
  }
  if (l < end) step(l++, even);
  now = search.Save();
  now.guess = ((end - begin) & 1) != 0 ? even : odd;
  search.Restore(now);
}

}  // namespace cycleperiod

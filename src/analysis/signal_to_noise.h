// Signal-to-noise measure: the smoothed power of the two components against
// the square of the smoothed bar range, in decibels.
#pragma once

#include <cfloat>
#include <cmath>
#include <cstdint>

#include "analysis/logarithm.h"
#include "analysis/measurement.h"

namespace cycleperiod {

// ln 10: dividing 10 ln x by it gives 10 log10 x, in decibels.
inline constexpr double Ln10 = 2.302585092994045684;

// 10 ln(x) / ln 10 = 10 log10 x, in that order: the decibels of a ratio
// whose natural logarithm is given.
inline double Decibels(double naturalLogarithm) {
  const double d = 10.0 * naturalLogarithm;
  return d / Ln10;
}

// 10 * log10(power / range^2) where the square, or the quotient x formed
// from it, lies outside the exponent range of a double: computed on the
// scaled mantissas, so that it stays finite down to the smallest subnormal
// range. Values that are not finite take the platform's logarithm of x.
double ScaledPowerRatioDecibels(double power, double range, double x);

// 10 * log10(power / range^2) for range > 0 and power >= 0.001 (the floor),
// forming the square, then the quotient.
inline double PowerRatioDecibels(double power, double range) {
  const double s = range * range;
  const double x = power / s;
  // A subnormal square has lost bits, and an overflowing quotient all of
  // them: such values take the scaled form, as do infinite ones.
  if (!(s >= DBL_MIN && IsPositiveNormal(x))) return ScaledPowerRatioDecibels(power, range, x);
  return Decibels(LogarithmOfNormal(x));
}

// Writes bar l of RangeAvg, PowerAvg and Snr from the bar's prices and
// components; 7 <= l. Snr[l] is the bar's output.
template <class Bars>
inline void UpdateSignalToNoise(int32_t l, float high, float low, Bars& w) {
  // Range, with its sign: a bar whose low lies above its high counts negative.
  const double range = static_cast<double>(high) - static_cast<double>(low);
  const double rangeAvg = range * 0.2 + w.RangeAvg[l - 1] * 0.8;
  w.RangeAvg[l] = rangeAvg;

  // Power, floored at 0.001; NaN fails the test and is floored too.
  const double i = w.InPhase[l];
  const double q = w.Quadrature[l];
  double powerAvg = (i * i + q * q) * 0.2 + w.PowerAvg[l - 1] * 0.8;
  if (!(powerAvg >= 0.001)) powerAvg = 0.001;
  w.PowerAvg[l] = powerAvg;

  // Measure, only over a positive range; otherwise the previous bar's value
  // is held, which keeps the output continuous and the smoothing going on.
  double snr = w.Snr[l - 1];
  if (rangeAvg > 0.0) {
    const double t = (PowerRatioDecibels(powerAvg, rangeAvg) + 1.9) * 0.25;
    snr = t + w.Snr[l - 1] * 0.75;
  }
  w.Snr[l] = snr;
}

}  // namespace cycleperiod

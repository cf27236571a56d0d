// Signal-to-noise measure: the smoothed power of the two components against
// the square of the smoothed bar range, in decibels.
#pragma once

#include <cfloat>
#include <cmath>
#include <cstdint>

#include "analysis/bar_series.h"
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

// The square of a range and the power's quotient by it.
struct PowerRatio {
  double square;
  double quotient;
};
inline PowerRatio PowerRatioOf(double power, double range) {
  const double s = range * range;
  return {s, power / s};
}

// Whether the plain form gives the decibels of a ratio: a subnormal square
// has lost bits, and an overflowing quotient all of them; such values take
// the scaled form, as do infinite ones.
inline bool TakesPlainForm(const PowerRatio& r) {
  return r.square >= DBL_MIN && IsPositiveNormal(r.quotient);
}

// The decibels of a ratio that takes the plain form.
inline double PlainPowerRatioDecibels(const PowerRatio& r) {
  return Decibels(LogarithmOfNormal(r.quotient));
}

// 10 * log10(power / range^2) for range > 0 and power >= 0.001 (the floor),
// forming the square, then the quotient.
inline double PowerRatioDecibels(double power, double range) {
  const PowerRatio r = PowerRatioOf(power, range);
  if (!TakesPlainForm(r)) return ScaledPowerRatioDecibels(power, range, r.quotient);
  return PlainPowerRatioDecibels(r);
}

// The smoothed range of a bar from its prices, with its sign: a bar whose
// low lies above its high counts negative.
inline double RangeAverage(float high, float low, double previous) {
  const double range = static_cast<double>(high) - static_cast<double>(low);
  return range * 0.2 + previous * 0.8;
}

// The smoothed power of a bar's components, floored at 0.001; NaN fails the
// test and is floored too.
inline double PowerAverage(double inPhase, double quadrature, double previous) {
  const double powerAvg = (inPhase * inPhase + quadrature * quadrature) * 0.2 + previous * 0.8;
  return powerAvg >= 0.001 ? powerAvg : 0.001;
}

// The bar's new term of the measure from the decibels of its power ratio.
inline double TermOfDecibels(double decibels) { return (decibels + 1.9) * 0.25; }

// The bar's new term of the measure, for a positive range.
inline double SignalToNoiseTerm(double powerAvg, double rangeAvg) {
  return TermOfDecibels(PowerRatioDecibels(powerAvg, rangeAvg));
}

// The same, for a ratio known to take the plain form.
inline double PlainSignalToNoiseTerm(const PowerRatio& r) {
  return TermOfDecibels(PlainPowerRatioDecibels(r));
}

// The measure from its previous value and the bar's term; over a range that
// is not positive the previous value is held, which keeps the output
// continuous and the smoothing going on.
inline double SmoothedSignalToNoise(double term, double rangeAvg, double previous) {
  return rangeAvg > 0.0 ? term + previous * 0.75 : previous;
}

// The two averages of bar l, from its prices and components, and the
// ratio of the one to the square of the other (of use over a positive
// range only).
struct SignalToNoiseAverages {
  double rangeAvg;
  double powerAvg;
  PowerRatio ratio;
};
template <class Bars>
inline SignalToNoiseAverages AveragesOf(int32_t l, float high, float low, double inPhase,
                                        double quadrature, const Bars& w) {
  const double rangeAvg = RangeAverage(high, low, Earlier<Series::RangeAvg, 1>(w, l));
  const double powerAvg = PowerAverage(inPhase, quadrature, Earlier<Series::PowerAvg, 1>(w, l));
  return {rangeAvg, powerAvg, PowerRatioOf(powerAvg, rangeAvg)};
}

// Whether the bar's term needs no more than the plain form: a range that
// is not positive takes no logarithm.
inline bool TermIsPlain(const SignalToNoiseAverages& a) {
  return !(a.rangeAvg > 0.0) || TakesPlainForm(a.ratio);
}

// Writes bar l of RangeAvg, PowerAvg and Snr from its averages; with
// `Plain`, for a caller that has checked TermIsPlain, the term has no
// scaled form to call. Returns Snr[l], the bar's output.
template <bool Plain, class Bars>
inline double StoreSignalToNoise(int32_t l, const SignalToNoiseAverages& a, Bars& w) {
  w.RangeAvg[l] = a.rangeAvg;
  w.PowerAvg[l] = a.powerAvg;
  // The logarithm only over a positive range.
  double term = 0.0;
  if (a.rangeAvg > 0.0) {
    if constexpr (Plain) {
      term = PlainSignalToNoiseTerm(a.ratio);
    } else {
      term = SignalToNoiseTerm(a.powerAvg, a.rangeAvg);
    }
  }
  const double snr = SmoothedSignalToNoise(term, a.rangeAvg, Earlier<Series::Snr, 1>(w, l));
  w.Snr[l] = snr;
  return snr;
}

// The term of a bar whose range is positive, and 0 otherwise; not inline,
// so that the AVX2 unit can call it for the lanes it leaves.
double SignalToNoiseTermOrZero(double powerAvg, double rangeAvg);

// The stage on bars begin to end - 1 of whole series (bar l at index l of
// every array), four bars at a time: the two averages, each kept in a
// register from bar to bar; the four terms by Terms::Four, which sits on no
// chain from bar to bar; then the measure. The processor overlaps the chain
// of the averages with that of the measure.
template <class Terms>
inline void SignalToNoiseOverBars(int32_t begin, int32_t end, const float* high, const float* low,
                                  const double* inPhase, const double* quadrature,
                                  double* rangeAvgs, double* powerAvgs, double* snrs) {
  double rangeAvg = rangeAvgs[begin - 1];
  double powerAvg = powerAvgs[begin - 1];
  double snr = snrs[begin - 1];
  int32_t l = begin;
  for (; end - l >= 4; l += 4) {
    double ranges[4];
    double powers[4];
    for (int32_t k = 0; k < 4; ++k) {
      rangeAvg = RangeAverage(high[l + k], low[l + k], rangeAvg);
      powerAvg = PowerAverage(inPhase[l + k], quadrature[l + k], powerAvg);
      ranges[k] = rangeAvg;
      powers[k] = powerAvg;
      rangeAvgs[l + k] = rangeAvg;
      powerAvgs[l + k] = powerAvg;
    }
    double terms[4];
    Terms::Four(powers, ranges, terms);
    for (int32_t k = 0; k < 4; ++k) {
      snr = SmoothedSignalToNoise(terms[k], ranges[k], snr);
      snrs[l + k] = snr;
    }
  }
  for (; l < end; ++l) {
    rangeAvg = RangeAverage(high[l], low[l], rangeAvg);
    powerAvg = PowerAverage(inPhase[l], quadrature[l], powerAvg);
    rangeAvgs[l] = rangeAvg;
    powerAvgs[l] = powerAvg;
    snr = SmoothedSignalToNoise(SignalToNoiseTermOrZero(powerAvg, rangeAvg), rangeAvg, snr);
    snrs[l] = snr;
  }
}

// SignalToNoiseOverBars with the terms one bar at a time.
void SignalToNoiseOverBarsPortable(int32_t begin, int32_t end, const float* high, const float* low,
                                   const double* inPhase, const double* quadrature,
                                   double* rangeAvgs, double* powerAvgs, double* snrs);

// The same, with the four terms at once in AVX2 lanes, each lane with the
// same IEEE operations as the one-bar form; only on x86 builds, and only to
// be called where the processor and the system support AVX2.
void SignalToNoiseOverBarsAvx2(int32_t begin, int32_t end, const float* high, const float* low,
                               const double* inPhase, const double* quadrature, double* rangeAvgs,
                               double* powerAvgs, double* snrs);

// The fastest of the two on this processor.
using SignalToNoiseBarsKernel = void (*)(int32_t, int32_t, const float*, const float*,
                                         const double*, const double*, double*, double*, double*);
SignalToNoiseBarsKernel FastestSignalToNoiseOverBars();

}  // namespace cycleperiod

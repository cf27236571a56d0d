#include "analysis/signal_to_noise.h"

#include <cmath>
#include <cstdint>

#include "analysis/avx2_support.h"

namespace cycleperiod {
double ScaledPowerRatioDecibels(double power, double range, double x) {
  if (!std::isfinite(power) || !std::isfinite(range)) return Decibels(std::log(x));
  // power = mp * 2^ep and range = mr * 2^er with mantissas in [0.5, 1).
  // The square mr * mr and the quotient mp / (mr * mr) are normal doubles
  // and round exactly as the unscaled values would with an unbounded
  // exponent; the powers of two go into the logarithm as ln 2 multiples.
  int ep = 0;
  int er = 0;
  const double mp = std::frexp(power, &ep);
  const double mr = std::frexp(range, &er);
  const double q = mp / (mr * mr);
  const double k = static_cast<double>(ep) - 2.0 * static_cast<double>(er);
  return Decibels(k * Ln2High + (LogarithmOfNormal(q) + k * Ln2Low));
}

double SignalToNoiseTermOrZero(double powerAvg, double rangeAvg) {
  return rangeAvg > 0.0 ? SignalToNoiseTerm(powerAvg, rangeAvg) : 0.0;
}

namespace {
struct TermsOneByOne {
  static void Four(const double (&powers)[4], const double (&ranges)[4], double (&terms)[4]) {
    for (int k = 0; k < 4; ++k) terms[k] = SignalToNoiseTermOrZero(powers[k], ranges[k]);
  }
};
}  // namespace

void SignalToNoiseOverBarsPortable(int32_t begin, int32_t end, const float* high, const float* low,
                                   const double* inPhase, const double* quadrature,
                                   double* rangeAvgs, double* powerAvgs, double* snrs) {
  SignalToNoiseOverBars<TermsOneByOne>(begin, end, high, low, inPhase, quadrature, rangeAvgs,
                                       powerAvgs, snrs);
}

SignalToNoiseBarsKernel FastestSignalToNoiseOverBars() {
#if CYCLEPERIOD_AVX2_KERNELS
  if (RunsAvx2Kernels()) return SignalToNoiseOverBarsAvx2;
#endif
  return SignalToNoiseOverBarsPortable;
}

}  // namespace cycleperiod

#include "analysis/signal_to_noise.h"

#include <cmath>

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

}  // namespace cycleperiod

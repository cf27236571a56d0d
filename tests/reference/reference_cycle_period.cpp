#include "reference_cycle_period.h"

#include <cmath>
#include <cstddef>

#include "analysis/arctangent.h"
#include "analysis/logarithm.h"
#include "cycleperiod.h"

namespace cycleperiod::reference {
namespace {

// The library's arctangent and logarithm (the logarithm where it is
// defined; zero, infinity and NaN have exact results anywhere).
struct LibraryFunctions {
  static double Atan(double x) { return ArctangentOfNonNegative(x); }
  static double Ln(double x) { return IsPositiveNormal(x) ? LogarithmOfNormal(x) : std::log(x); }
};

// The platform's, as a user's own loop would call them.
struct PlatformFunctions {
  static double Atan(double x) { return std::atan(x); }
  static double Ln(double x) { return std::log(x); }
};

// A value as it is written out: rounded to single precision, every NaN as
// the quiet NaN of positive sign.
float Written(double v) { return std::isnan(v) ? std::nanf("") : static_cast<float>(v); }

// Median, detrend and the two components of bar l.
void Components(size_t l, const float* high, const float* low, Series& w) {
  w.Median[l] = (static_cast<double>(high[l]) + static_cast<double>(low[l])) * 0.5;
  w.Detrend[l] = w.Median[l] - w.Median[l - 7];
  w.InPhase[l] = (w.Detrend[l - 4] - w.Detrend[l - 2] * 0.635) * 1.25 + w.InPhase[l - 3] * 0.635;
  w.Quadrature[l] = (w.Detrend[l - 2] - w.Detrend[l] * 0.338) + w.Quadrature[l - 2] * 0.338;
}

// Phase, phase change, instantaneous and smoothed period of bar l.
template <class F>
void PhaseAndPeriod(size_t l, Series& w) {
  const double si = w.InPhase[l - 1] + w.InPhase[l];
  const double sq = w.Quadrature[l] + w.Quadrature[l - 1];
  w.Phase[l] = 0;
  if (std::fabs(si) > 0) w.Phase[l] = F::Atan(std::fabs(sq / si)) * 57.29577951471995;
  const double i = w.InPhase[l];
  const double q = w.Quadrature[l];
  if (i < 0 && q > 0) {
    w.Phase[l] = 180 - w.Phase[l];
  } else if (i < 0 && q < 0) {
    w.Phase[l] = w.Phase[l] + 180;
  } else if (i > 0 && q < 0) {
    w.Phase[l] = 360 - w.Phase[l];
  }

  w.DeltaPhase[l] = w.Phase[l - 1] - w.Phase[l];
  if (w.Phase[l - 1] < 90 && w.Phase[l] > 270)
    w.DeltaPhase[l] = (w.Phase[l - 1] + 360) - w.Phase[l];
  if (w.DeltaPhase[l] < 1) w.DeltaPhase[l] = 1;
  if (w.DeltaPhase[l] > 60) w.DeltaPhase[l] = 60;

  // The sequential search: newest term first, at most 51 terms, none
  // before bar 0.
  w.InstPeriod[l] = 0;
  double sum = 0;
  for (size_t m = 0; m <= 50 && m <= l; ++m) {
    sum += w.DeltaPhase[l - m];
    if (sum > 360) {
      w.InstPeriod[l] = static_cast<double>(m);
      break;
    }
  }
  if (w.InstPeriod[l] == 0) w.InstPeriod[l] = w.InstPeriod[l - 1];
  w.SmoothPeriod[l] = w.SmoothPeriod[l - 1] * 0.75 + w.InstPeriod[l] * 0.25;
}

// Range, power and signal-to-noise measure of bar l. A bar without a
// positive range holds the previous measure.
template <class F>
void SignalToNoise(size_t l, const float* high, const float* low, Series& w) {
  w.RangeAvg[l] =
      (static_cast<double>(high[l]) - static_cast<double>(low[l])) * 0.2 + w.RangeAvg[l - 1] * 0.8;
  w.PowerAvg[l] = (w.InPhase[l] * w.InPhase[l] + w.Quadrature[l] * w.Quadrature[l]) * 0.2 +
                  w.PowerAvg[l - 1] * 0.8;
  if (!(w.PowerAvg[l] >= 0.001)) w.PowerAvg[l] = 0.001;
  w.Snr[l] = w.Snr[l - 1];
  if (w.RangeAvg[l] > 0) {
    // The square and the quotient are taken within the range of a double,
    // so a range whose square underflows is beyond this reference.
    const double s = w.RangeAvg[l] * w.RangeAvg[l];
    const double x = w.PowerAvg[l] / s;
    const double d = 10 * F::Ln(x);
    const double v = d / F::Ln(10);
    const double t = (v + 1.9) * 0.25;
    w.Snr[l] = t + w.Snr[l - 1] * 0.75;
  }
}

template <class F>
void MeasureWith(const float* high, const float* low, int32_t selector, int32_t count,
                 float* result, Series& w) {
  w = Series{};
  if (count <= 0 || high == nullptr || low == nullptr || result == nullptr) return;
  const auto n = static_cast<size_t>(count);
  for (std::vector<double>* s :
       {&w.InPhase, &w.Quadrature, &w.Phase, &w.DeltaPhase, &w.InstPeriod, &w.SmoothPeriod,
        &w.Median, &w.Detrend, &w.Snr, &w.RangeAvg, &w.PowerAvg}) {
    s->assign(n, 0.0);
  }
  for (size_t j = 0; j < 7 && j < n; ++j) {
    result[j] = CYCLEPERIOD_NO_VALUE;
    w.Median[j] = (static_cast<double>(low[j]) + static_cast<double>(high[j])) * 0.5;
  }
  for (size_t l = 7; l < n; ++l) {
    Components(l, high, low, w);
    if (selector == 4) {
      SignalToNoise<F>(l, high, low, w);
      result[l] = Written(w.Snr[l]);
      continue;
    }
    if (selector == 1 || selector >= 5) PhaseAndPeriod<F>(l, w);
    const double ratio =
        (w.Quadrature[l - 1] + w.Quadrature[l]) / (w.InPhase[l - 1] + w.InPhase[l]);
    switch (selector) {
      case 1:
        result[l] = Written(w.SmoothPeriod[l]);
        break;
      case 2:
        result[l] = Written(w.InPhase[l]);
        break;
      case 3:
        result[l] = Written(w.Quadrature[l]);
        break;
      case 5:
        result[l] = Written(w.InstPeriod[l]);
        break;
      case 6:
        result[l] = Written(w.DeltaPhase[l]);
        break;
      case 7:
        result[l] = Written(w.Phase[l]);
        break;
      case 8:
        result[l] = Written(ratio);
        break;
      case 9:
        result[l] = Written(std::fabs(ratio));
        break;
      case 10:
        result[l] = Written(F::Atan(std::fabs(ratio)));
        break;
      default:
        break;
    }
  }
}

}  // namespace

void Measure(const float* high, const float* low, int32_t selector, int32_t count, float* result,
             Series& w) {
  MeasureWith<LibraryFunctions>(high, low, selector, count, result, w);
}

void ReferenceCyclePeriod(const float* high, const float* low, int32_t selector, int32_t count,
                          float* result) {
  Series w;
  Measure(high, low, selector, count, result, w);
}

void UsersCyclePeriod(const float* high, const float* low, int32_t selector, int32_t count,
                      float* result) {
  Series w;
  MeasureWith<PlatformFunctions>(high, low, selector, count, result, w);
}

}  // namespace cycleperiod::reference

#include "draw/value_axis.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "draw/value_text.h"

namespace cycleperiod::cli {
namespace {

// snprintf into a string of any length: labels are never cut.
template <typename... Args>
std::string Format(const char* format, Args... args) {
  const int size = std::snprintf(nullptr, 0, format, args...);
  std::string out(static_cast<std::size_t>(std::max(size, 0)) + 1, '\0');
  std::snprintf(out.data(), out.size(), format, args...);
  out.resize(static_cast<std::size_t>(std::max(size, 0)));
  return out;
}

std::string Label(double v, double step, double magnitude) {
  // A step of 2.5 times a power of ten needs one digit more than its power.
  const int power = static_cast<int>(std::floor(std::log10(step) + 1e-9));
  const bool quarter = std::fabs(step / std::pow(10.0, power) - 2.5) < 1e-9;
  const int stepExponent = power - (quarter ? 1 : 0);
  if (magnitude < 1e9 && stepExponent >= -6) {
    return GroupThousands(Format("%.*f", std::max(0, -stepExponent), v));
  }
  // Exponent form with the digits that tell neighbouring ticks apart.
  const int valueExponent = static_cast<int>(std::floor(std::log10(magnitude)));
  const int digits = std::clamp(valueExponent - stepExponent, 0, 16);
  return Format("%.*e", digits, v);
}

}  // namespace

double NiceStep(double range, int wanted) {
  const double rough = range / wanted;
  const double magnitude = std::pow(10.0, std::floor(std::log10(rough)));
  for (const double m : {1.0, 2.0, 2.5, 5.0, 10.0}) {
    if (m * magnitude >= rough) return m * magnitude;
  }
  return 10 * magnitude;
}

namespace {

template <typename T>
std::pair<double, double> RangeOf(std::vector<T>& values) {
  if (values.empty()) return {0, 1};
  const auto [minAt, maxAt] = std::minmax_element(values.begin(), values.end());
  double lo = *minAt, hi = *maxAt;
  const auto nth = [&](std::size_t k) -> double {
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(k), values.end());
    return values[k];
  };
  const double innerLo = nth(values.size() / 200);
  const double innerHi = nth(values.size() - 1 - values.size() / 200);
  if (hi - lo > 4 * (innerHi - innerLo) && innerHi > innerLo) {
    lo = innerLo;
    hi = innerHi;
  }
  // A flat panel: half a unit either side, or a millionth of the value
  // where half a unit would vanish in the rounding (1e16 + 0.5 == 1e16).
  const double magnitude = std::max(std::fabs(lo), std::fabs(hi));
  if (hi - lo < 1e-12 * std::max(1.0, magnitude)) {
    const double half = std::max(0.5, magnitude * 1e-6);
    lo -= half;
    hi += half;
  }
  const double pad = (hi - lo) * 0.05;
  return {lo - pad, hi + pad};
}

}  // namespace

std::pair<double, double> ValueRange(std::vector<double> values) { return RangeOf(values); }
std::pair<double, double> FloatValueRange(std::vector<float> values) { return RangeOf(values); }

std::vector<ValueTick> ValueTicks(double lo, double hi, int wanted) {
  std::vector<ValueTick> ticks;
  if (!(hi > lo) || !std::isfinite(hi - lo)) return ticks;
  // The round step whose tick count lies in [MinTicks, MaxTicks] and comes
  // nearest to `wanted`; steps 1, 2, 2.5 and 5 times a power of ten are
  // close enough together that one of them always does.
  const auto countOf = [&](double step) {
    return std::floor(hi / step) - std::ceil(lo / step) + 1;
  };
  const double target = std::clamp(wanted, MinTicks, MaxTicks);
  double step = NiceStep(hi - lo, static_cast<int>(target));
  double best = std::numeric_limits<double>::infinity();
  const double around = std::pow(10.0, std::floor(std::log10(hi - lo)));
  for (const double power : {around / 100, around / 10, around, around * 10}) {
    for (const double m : {1.0, 2.0, 2.5, 5.0}) {
      const double candidate = m * power, count = countOf(candidate);
      if (!(count >= MinTicks && count <= MaxTicks) || !(candidate > 0)) continue;
      if (std::fabs(count - target) < best) {
        best = std::fabs(count - target);
        step = candidate;
      }
    }
  }
  // Counted in whole steps, not by adding the step, which stops moving
  // once it falls below the values' spacing.
  const double first = std::ceil(lo / step), last = std::floor(hi / step);
  if (!(last - first < 4.0 * MaxTicks)) return ticks;
  const double magnitude = std::max(std::fabs(lo), std::fabs(hi));
  for (double k = first; k <= last; ++k) {
    // k * step may round a hair past an end of the range.
    const double v = k == 0 ? 0.0 : std::clamp(k * step, lo, hi);
    ticks.push_back({v, Label(v, step, magnitude)});
  }
  return ticks;
}

std::vector<ValueTick> LogTicks(double lo, double hi, int wanted) {
  if (hi / lo < 10) return ValueTicks(lo, hi, wanted);
  std::vector<ValueTick> ticks;
  const int first = static_cast<int>(std::floor(std::log10(lo)));
  const int last = static_cast<int>(std::ceil(std::log10(hi)));
  const int most = std::clamp(wanted, MinTicks, MaxTicks);
  const int decades = last - first;
  const std::vector<double> multiples = 3 * decades <= most   ? std::vector<double>{1, 2, 5}
                                        : 2 * decades <= most ? std::vector<double>{1, 3}
                                                              : std::vector<double>{1};
  const int every = std::max(1, (decades + most - 1) / most);
  for (int k = first; k <= last; ++k) {
    if ((k - first) % every != 0) continue;
    for (const double m : multiples) {
      const double v = m * std::pow(10.0, k);
      if (v < lo || v > hi) continue;
      ticks.push_back({v, TagNumber(v, std::max(0, -k))});
    }
  }
  return ticks;
}

std::vector<ValueTick> FixedTicks(const std::vector<double>& values, double step) {
  std::vector<ValueTick> ticks;
  const double magnitude =
      values.empty() ? 1 : std::max(std::fabs(values.front()), std::fabs(values.back()));
  for (const double v : values) ticks.push_back({v, Label(v, step, magnitude)});
  return ticks;
}

}  // namespace cycleperiod::cli

// The lane kernels as the WebAssembly module builds them (the AVX2 units
// over 128-bit SIMD, src/analysis/avx2_on_simd128.h) against the portable
// kernels, in double precision, where a difference cannot hide behind the
// rounding to single precision of the library's results: built into a
// module of its own, which lanes.test.mjs runs in Node.
//
// Inputs: special values (zeros, subnormals, infinities, NaN, the extremes),
// magnitudes spread over the exponent range, ratios near 1 for the
// logarithm and across every path of the arctangent; the kernels called in
// uneven pieces, so that four-bar groups and leftover bars both occur.
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "analysis/measurement.h"
#include "analysis/phase_over_bars.h"
#include "analysis/signal_to_noise.h"

namespace {

using cycleperiod::WarmUpBars;

uint32_t state = 2024;
double Next() {  // [0, 1)
  state = state * 1664525U + 1013904223U;
  return static_cast<double>(state >> 8) / 16777216.0;
}

const double Specials[] = {0.0,   -0.0,    1.0,     -1.0,     1e-310,    -1e-310,
                           1e300, -1e300,  DBL_MAX, -DBL_MAX, HUGE_VAL,  -HUGE_VAL,
                           NAN,   DBL_MIN, 0.125,   64.0,     15.0 / 16, 17.0 / 16};
constexpr int32_t SpecialCount = sizeof Specials / sizeof Specials[0];

double Draw() {
  if (Next() < 0.25) return Specials[static_cast<int32_t>(Next() * SpecialCount)];
  return (Next() - 0.5) * std::pow(10.0, 600.0 * (Next() - 0.5));
}

// The same bits, or both NaN: WebAssembly leaves a NaN's sign and payload
// to the engine where an operation makes one, and clang makes the scalar
// kernels' clamps f64.max and f64.min, whose NaN differs from a select's.
bool Same(double a, double b) {
  return std::memcmp(&a, &b, sizeof a) == 0 || (std::isnan(a) && std::isnan(b));
}

// The first index from `from` where the two differ, or -1.
int32_t FirstDifference(const std::vector<double>& a, const std::vector<double>& b, int32_t from) {
  for (int32_t l = from; l < static_cast<int32_t>(a.size()); ++l) {
    if (!Same(a[static_cast<size_t>(l)], b[static_cast<size_t>(l)])) return l;
  }
  return -1;
}

// Each piece of [begin, count) in turn, uneven.
template <class Call>
void InPieces(int32_t begin, int32_t count, int32_t spread, Call call) {
  for (int32_t end; begin < count; begin = end) {
    end = begin + 1 + (begin * 7) % spread;
    if (end > count) end = count;
    call(begin, end);
  }
}

int32_t SignalToNoiseLanes() {
  const int32_t count = 20000;
  std::vector<float> high(count), low(count);
  std::vector<double> inPhase(count), quadrature(count);
  for (int32_t l = 0; l < count; ++l) {
    const auto i = static_cast<size_t>(l);
    // Steady power against steady range puts the ratio near 1.
    const int32_t stretch = (l / 500) % 4;
    const double magnitude = stretch == 0 ? 1.0 : std::pow(10.0, 300 * (Next() - 0.5));
    const double mid = 100.0 + Next();
    const double half = stretch == 1 ? 0.0 : stretch == 2 ? magnitude * (Next() - 0.2) : 0.5;
    high[i] = static_cast<float>(mid + half);
    low[i] = static_cast<float>(mid - half);
    inPhase[i] = stretch == 0 ? 0.9 + 0.2 * Next() : magnitude * (Next() - 0.5);
    quadrature[i] = stretch == 0 ? 0.1 * Next() : magnitude * (Next() - 0.5);
    if (l % 211 == 0) inPhase[i] = Specials[(l / 211) % SpecialCount];
    if (l % 307 == 0) high[i] = static_cast<float>(Specials[(l / 307) % SpecialCount]);
  }
  std::vector<double> range(count), power(count), snr(count);
  std::vector<double> laneRange(count), lanePower(count), laneSnr(count);
  cycleperiod::SignalToNoiseOverBarsPortable(WarmUpBars, count, high.data(), low.data(),
                                             inPhase.data(), quadrature.data(), range.data(),
                                             power.data(), snr.data());
  InPieces(WarmUpBars, count, 13, [&](int32_t begin, int32_t end) {
    cycleperiod::SignalToNoiseOverBarsAvx2(begin, end, high.data(), low.data(), inPhase.data(),
                                           quadrature.data(), laneRange.data(), lanePower.data(),
                                           laneSnr.data());
  });
  for (const auto& [a, b] :
       {std::pair{&range, &laneRange}, {&power, &lanePower}, {&snr, &laneSnr}}) {
    const int32_t at = FirstDifference(*a, *b, WarmUpBars);
    if (at >= 0) return at;
  }
  return -1;
}

int32_t PhaseLanes() {
  // Ratios at every path of the arctangent, in the four quadrants (a bar
  // of zero components, then one of (+-1, +-ratio)), then components drawn
  // from special values and spread magnitudes.
  std::vector<double> inPhase(2, 0.0), quadrature(2, 0.0);
  for (int k = 0; k < 3000; ++k) {
    const double x = k % 3 == 0   ? std::exp2(-40 + 50 * Next())
                     : k % 3 == 1 ? 0.125 + 64 * Next()
                                  : std::exp2(6 + 900 * Next());
    for (const double i : {1.0, -1.0}) {
      for (const double q : {x, -x}) {
        inPhase.insert(inPhase.end(), {0.0, i});
        quadrature.insert(quadrature.end(), {0.0, q});
      }
    }
  }
  for (int k = 0; k < 8000; ++k) {
    inPhase.push_back(Draw());
    quadrature.push_back(Draw());
  }
  const auto count = static_cast<int32_t>(inPhase.size());
  std::vector<double> phase(inPhase.size()), lanes(inPhase.size());
  cycleperiod::PhaseOverBarsPortable(1, count, inPhase.data(), quadrature.data(), phase.data());
  InPieces(1, count, 29, [&](int32_t begin, int32_t end) {
    cycleperiod::PhaseOverBarsAvx2(begin, end, inPhase.data(), quadrature.data(), lanes.data());
  });
  if (const int32_t at = FirstDifference(phase, lanes, 1); at >= 0) return at;

  std::vector<double> ratio(inPhase.size()), angle(inPhase.size());
  std::vector<double> lanePhase(inPhase.size()), laneRatio(inPhase.size()),
      laneAngle(inPhase.size());
  cycleperiod::PhaseAndRatioOverBarsPortable(1, count, inPhase.data(), quadrature.data(),
                                             phase.data(), ratio.data(), angle.data());
  InPieces(1, count, 23, [&](int32_t begin, int32_t end) {
    cycleperiod::PhaseAndRatioOverBarsAvx2(begin, end, inPhase.data(), quadrature.data(),
                                           lanePhase.data(), laneRatio.data(), laneAngle.data());
  });
  for (const auto& [a, b] :
       {std::pair{&phase, &lanePhase}, {&ratio, &laneRatio}, {&angle, &laneAngle}}) {
    if (const int32_t at = FirstDifference(*a, *b, 1); at >= 0) return count + at;
  }
  return -1;
}

int32_t PhaseChangeLanes() {
  std::vector<double> phase;
  const double chosen[] = {0.0,
                           -0.0,
                           1.0,
                           59.0,
                           60.0,
                           61.0,
                           90.0,
                           270.0,
                           300.0,
                           330.0,
                           360.0,
                           NAN,
                           std::nextafter(1.0, 0.0),
                           std::nextafter(60.0, 400.0),
                           std::nextafter(90.0, 0.0),
                           std::nextafter(90.0, 400.0),
                           std::nextafter(270.0, 0.0),
                           std::nextafter(270.0, 400.0)};
  for (int k = 0; k < 20000; ++k) {
    phase.push_back(Next() < 0.5 ? chosen[static_cast<int32_t>(Next() * 18)] : 360.0 * Next());
  }
  const auto count = static_cast<int32_t>(phase.size());
  std::vector<double> change(phase.size()), lanes(phase.size());
  cycleperiod::PhaseChangeOverBarsPortable(1, count, phase.data(), change.data());
  InPieces(1, count, 29, [&](int32_t begin, int32_t end) {
    cycleperiod::PhaseChangeOverBarsAvx2(begin, end, phase.data(), lanes.data());
  });
  return FirstDifference(change, lanes, 1);
}

}  // namespace

// -1 when the lane kernels give the portable kernels' bits everywhere;
// otherwise the index of the first difference, in the kernel's checks.
extern "C" __attribute__((visibility("default"))) int32_t CheckSignalToNoise() {
  return SignalToNoiseLanes();
}
extern "C" __attribute__((visibility("default"))) int32_t CheckPhase() { return PhaseLanes(); }
extern "C" __attribute__((visibility("default"))) int32_t CheckPhaseChange() {
  return PhaseChangeLanes();
}

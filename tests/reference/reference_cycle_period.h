// A deliberately plain CyclePeriod: the measurement read literally, bar by
// bar and step by step, with every series kept whole. The tests compare the
// library with it bit for bit, and the benchmarks time the library against
// it. It shares nothing with the library but the arctangent and the
// logarithm, so that a last-bit difference of the platform's functions
// cannot decide a period sum that ties with 360 (UsersCyclePeriod takes the
// platform's).
#pragma once

#include <cstdint>
#include <vector>

namespace cycleperiod::reference {

// The eleven work series of one call, under their names.
struct Series {
  std::vector<double> InPhase, Quadrature, Phase, DeltaPhase, InstPeriod, SmoothPeriod, Median,
      Detrend, Snr, RangeAvg, PowerAvg;
};

// CyclePeriod, with the same arguments and outputs; `w` receives the series.
void Measure(const float* high, const float* low, int32_t selector, int32_t count, float* result,
             Series& w);

// CyclePeriod, with the same arguments and outputs.
void ReferenceCyclePeriod(const float* high, const float* low, int32_t selector, int32_t count,
                          float* result);

// The same loop as a user would write it, with the platform's std::atan and
// std::log in place of the library's: the benchmarks' other baseline. Its
// values may differ from the library's in the last bits.
void UsersCyclePeriod(const float* high, const float* low, int32_t selector, int32_t count,
                      float* result);

}  // namespace cycleperiod::reference

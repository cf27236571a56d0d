// A deliberately straightforward CyclePeriod: the written steps bar by bar,
// as a first implementation would have them. The benchmarks measure the
// library against it; it is not used anywhere else.
#pragma once

#include <cstdint>

namespace cycleperiod::bench {

void BaselineCyclePeriod(const float* high, const float* low, int32_t selector, int32_t count,
                         float* result);

}  // namespace cycleperiod::bench

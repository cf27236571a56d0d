// The 100,000-bar cycle series pushed bar by bar through a stream, every
// value written, for counting the instructions of a push under callgrind:
// count_push_instructions [BARS].
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "bench_series.h"
#include "cycleperiod_stream.h"

int main(int argc, char** argv) {
  const auto count = static_cast<int32_t>(argc > 1 ? std::atoi(argv[1]) : 100000);
  const cycleperiod::bench::Prices p =
      cycleperiod::bench::MakePrices(cycleperiod::bench::Shape::Cycle, count);
  CyclePeriodStream* s = CyclePeriodStreamCreate();
  if (s == nullptr) return 1;
  float values[CYCLEPERIOD_STREAM_VALUES] = {};
  double sum = 0.0;
  for (std::size_t l = 0; l < p.high.size(); ++l) {
    CyclePeriodStreamPush(s, p.high[l], p.low[l], values);
    sum += static_cast<double>(values[0]);
  }
  CyclePeriodStreamFree(s);
  std::printf("%g\n", sum);
  return 0;
}

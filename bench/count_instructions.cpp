// One call of CyclePeriod over the 100,000-bar cycle series, for counting
// instructions under callgrind: count_instructions SELECTOR [BARS].
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench_series.h"
#include "cycleperiod.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s SELECTOR [BARS]\n", argv[0]);
    return 2;
  }
  const auto selector = static_cast<int32_t>(std::atoi(argv[1]));
  const auto count = static_cast<int32_t>(argc > 2 ? std::atoi(argv[2]) : 100000);
  const cycleperiod::bench::Prices p =
      cycleperiod::bench::MakePrices(cycleperiod::bench::Shape::Cycle, count);
  std::vector<float> result(static_cast<size_t>(count));
  CyclePeriod(p.high.data(), p.low.data(), selector, count, result.data());
  std::printf("%g\n", static_cast<double>(result.back()));
  return 0;
}

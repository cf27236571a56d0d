// The native side of the JavaScript package's benchmark (js_bench.mjs):
// writes the benchmarks' cycle series for both sides to measure, and times
// the native libraries on it, each figure the best of its repetitions.
//
//   js_native series COUNT FILE          the highs then the lows, float32
//   js_native batch FILE SELECTOR REPS   ns per bar of one CyclePeriod call
//   js_native push FILE REPS             ns per CyclePeriodStreamPush into one array
//
// The work memory stays warm between calls: freed blocks stay in the
// allocator (no mmap for large blocks, no trimming), as a long-running host's
// would after its first call.
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "bench_series.h"
#include "cycleperiod.h"
#include "cycleperiod_stream.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

cycleperiod::bench::Prices Read(const char* path) {
  std::FILE* file = std::fopen(path, "rb");
  if (file == nullptr) {
    std::perror(path);
    std::exit(1);
  }
  std::fseek(file, 0, SEEK_END);
  const long size = std::ftell(file);
  std::rewind(file);
  const size_t count = static_cast<size_t>(size) / 8;
  cycleperiod::bench::Prices p{std::vector<float>(count), std::vector<float>(count)};
  if (std::fread(p.high.data(), 4, count, file) != count ||
      std::fread(p.low.data(), 4, count, file) != count) {
    std::fprintf(stderr, "js_native: cannot read %s\n", path);
    std::exit(1);
  }
  std::fclose(file);
  return p;
}

}  // namespace

int main(int argc, char** argv) {
  mallopt(M_MMAP_THRESHOLD, 1 << 30);
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
  if (argc == 4 && std::strcmp(argv[1], "series") == 0) {
    const auto p =
        cycleperiod::bench::MakePrices(cycleperiod::bench::Shape::Cycle, std::atoi(argv[2]));
    std::FILE* file = std::fopen(argv[3], "wb");
    const size_t count = p.high.size();
    if (file == nullptr || std::fwrite(p.high.data(), 4, count, file) != count ||
        std::fwrite(p.low.data(), 4, count, file) != count || std::fclose(file) != 0) {
      std::perror(argv[3]);
      return 1;
    }
    return 0;
  }
  if (argc == 5 && std::strcmp(argv[1], "batch") == 0) {
    const auto p = Read(argv[2]);
    const int32_t selector = std::atoi(argv[3]), count = static_cast<int32_t>(p.high.size());
    std::vector<float> result(p.high.size());
    double best = 1e300;
    for (int rep = 0; rep < std::atoi(argv[4]); ++rep) {
      const auto start = Clock::now();
      CyclePeriod(p.high.data(), p.low.data(), selector, count, result.data());
      best = std::min(best, Seconds(start));
    }
    std::printf("%.3f\n", best * 1e9 / count);
    return 0;
  }
  if (argc == 4 && std::strcmp(argv[1], "push") == 0) {
    const auto p = Read(argv[2]);
    float values[CYCLEPERIOD_STREAM_VALUES];
    double best = 1e300;
    for (int rep = 0; rep < std::atoi(argv[3]); ++rep) {
      CyclePeriodStream* stream = CyclePeriodStreamCreate();
      const auto start = Clock::now();
      for (size_t l = 0; l < p.high.size(); ++l)
        CyclePeriodStreamPush(stream, p.high[l], p.low[l], values);
      best = std::min(best, Seconds(start));
      CyclePeriodStreamFree(stream);
    }
    std::printf("%.3f\n", best * 1e9 / static_cast<double>(p.high.size()));
    return 0;
  }
  std::fprintf(stderr,
               "usage: js_native series COUNT FILE | batch FILE SELECTOR REPS | push FILE REPS\n");
  return 2;
}

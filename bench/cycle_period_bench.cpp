// Bars per second of CyclePeriod for every selector, series size and shape,
// with a warm allocator and with fresh memory, and its time as a share of
// two straightforward baselines: the tests' plain reference (of_baseline),
// which uses the library's arctangent and logarithm, and the same loop with
// the platform's std::atan and std::log, as a user would write it
// (of_users_baseline).
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "bench_series.h"
#include "cycleperiod.h"
#include "reference_cycle_period.h"

namespace cycleperiod::bench {
namespace {

enum class Memory { Warm, Fresh };

// Warm: freed work memory stays in the heap for the next call. Fresh: every
// block is mapped anew, so each call obtains and first touches new pages.
void UseMemory(Memory memory) {
  if (memory == Memory::Warm) {
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 1024 * 1024 * 1024);
  } else {
    mallopt(M_MMAP_THRESHOLD, 4096);
    mallopt(M_TRIM_THRESHOLD, 0);
  }
}

long MinorFaults() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_minflt;
}

template <typename Call>
double SecondsPerCall(Call call, int calls) {
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < calls; ++i) call();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / calls;
}

void Run(benchmark::State& state, int32_t selector, Shape shape, Memory memory) {
  const auto bars = static_cast<int32_t>(state.range(0));
  const Prices p = MakePrices(shape, bars);
  std::vector<float> result(static_cast<size_t>(bars));
  UseMemory(memory);
  const auto library = [&] {
    CyclePeriod(p.high.data(), p.low.data(), selector, bars, result.data());
  };
  const auto baseline = [&] {
    reference::ReferenceCyclePeriod(p.high.data(), p.low.data(), selector, bars, result.data());
  };
  const auto usersBaseline = [&] {
    reference::UsersCyclePeriod(p.high.data(), p.low.data(), selector, bars, result.data());
  };

  library();  // the first call may find the heap cold
  const long faults = MinorFaults();
  int64_t calls = 0;
  for (auto _ : state) {
    library();
    benchmark::DoNotOptimize(result.data());
    ++calls;
  }
  state.counters["faults/call"] =
      static_cast<double>(MinorFaults() - faults) / static_cast<double>(calls);
  state.SetItemsProcessed(calls * bars);

  // The library's time as a share of the baselines', side by side: the
  // three take turns, and each keeps its best turn, so that a slow moment of
  // the machine does not fall on one of them only.
  const int probe = bars >= 1000000 ? 1 : bars >= 100000 ? 5 : 50;
  double libraryBest = 1e300, baselineBest = 1e300, usersBest = 1e300;
  for (int turn = 0; turn < 15; ++turn) {
    libraryBest = std::min(libraryBest, SecondsPerCall(library, probe));
    baselineBest = std::min(baselineBest, SecondsPerCall(baseline, probe));
    usersBest = std::min(usersBest, SecondsPerCall(usersBaseline, probe));
  }
  state.counters["of_baseline"] = libraryBest / baselineBest;
  state.counters["of_users_baseline"] = libraryBest / usersBest;
}

void RegisterAll() {
  for (int32_t selector = 1; selector <= 10; ++selector) {
    for (Shape shape : {Shape::Cycle, Shape::Walk}) {
      for (Memory memory : {Memory::Warm, Memory::Fresh}) {
        const std::string name = "CyclePeriod/selector:" + std::to_string(selector) + "/" +
                                 Name(shape) + (memory == Memory::Warm ? "/warm" : "/fresh");
        benchmark::RegisterBenchmark(name.c_str(), Run, selector, shape, memory)
            ->RangeMultiplier(10)
            ->Range(1000, 1000000)
            ->Unit(benchmark::kMicrosecond)
            ->MinTime(0.1);
      }
    }
  }
}

}  // namespace
}  // namespace cycleperiod::bench

int main(int argc, char** argv) {
  cycleperiod::bench::RegisterAll();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

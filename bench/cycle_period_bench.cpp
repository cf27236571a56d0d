// Bars per second of CyclePeriod for every selector, series size and shape,
// with a warm allocator and with fresh memory, and its time as a share of
// two straightforward baselines: the tests' plain reference (of_baseline),
// which uses the library's arctangent and logarithm, and the same loop with
// the platform's std::atan and std::log, as a user would write it
// (of_users_baseline). With CYCLEPERIOD_BENCH_PREVIOUS naming another build
// of the library (a path to its libcycleperiod.so), its time is measured in
// the same turns too, and the library's time as a share of it (of_previous).
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <malloc.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

using CyclePeriodFunction = void(CYCLEPERIOD_CALL*)(const float*, const float*, int32_t, int32_t,
                                                    float*);

// The previous build's CyclePeriod, or null. It shares the library's
// soname, so it is loaded in a namespace of its own, where the loader does
// not take it for the library already loaded.
CyclePeriodFunction previousBuild = nullptr;

bool LoadPreviousBuild() {
  const char* path = std::getenv("CYCLEPERIOD_BENCH_PREVIOUS");
  if (path == nullptr || *path == '\0') return true;
  void* library = dlmopen(LM_ID_NEWLM, path, RTLD_NOW | RTLD_LOCAL);
  void* symbol = library != nullptr ? dlsym(library, "CyclePeriod") : nullptr;
  if (symbol == nullptr) {
    std::fprintf(stderr, "CYCLEPERIOD_BENCH_PREVIOUS: cannot load CyclePeriod from %s: %s\n", path,
                 dlerror());
    return false;
  }
  std::memcpy(&previousBuild, &symbol, sizeof previousBuild);
  return true;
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
  const auto previous = [&] {
    previousBuild(p.high.data(), p.low.data(), selector, bars, result.data());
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
  double libraryBest = 1e300, baselineBest = 1e300, usersBest = 1e300, previousBest = 1e300;
  for (int turn = 0; turn < 15; ++turn) {
    libraryBest = std::min(libraryBest, SecondsPerCall(library, probe));
    baselineBest = std::min(baselineBest, SecondsPerCall(baseline, probe));
    usersBest = std::min(usersBest, SecondsPerCall(usersBaseline, probe));
    if (previousBuild != nullptr)
      previousBest = std::min(previousBest, SecondsPerCall(previous, probe));
  }
  state.counters["of_baseline"] = libraryBest / baselineBest;
  state.counters["of_users_baseline"] = libraryBest / usersBest;
  if (previousBuild != nullptr) state.counters["of_previous"] = libraryBest / previousBest;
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
  if (!cycleperiod::bench::LoadPreviousBuild()) return 2;
  cycleperiod::bench::RegisterAll();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

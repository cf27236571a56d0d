// Bars per second of CyclePeriod for every selector, series size and shape,
// with a warm allocator and with fresh memory, and its time as a share of
// two straightforward baselines: the tests' plain reference (of_baseline),
// which uses the library's arctangent and logarithm, and the same loop with
// the platform's std::atan and std::log, as a user would write it
// (of_users_baseline). HostMemory times a host's repeated calls as it gets
// them: CyclePeriodWithWork with a buffer kept from call to call, and
// CyclePeriod with glibc's default thresholds, each as a share of
// CyclePeriod with freed memory kept (warm). With CYCLEPERIOD_BENCH_PREVIOUS naming another build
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
#include "cycleperiod_stream.h"
#include "reference_cycle_period.h"

namespace cycleperiod::bench {
namespace {

enum class Memory { Warm, Fresh, Default };

// Warm: freed work memory stays in the heap for the next call. Fresh: every
// block is mapped anew, so each call obtains and first touches new pages.
// Default: glibc's own thresholds (128 KiB each), which a host gets unless it
// changes them: the heap's top is given back to the system once that much is
// free, and larger blocks are mapped apart (glibc also raises both
// thresholds as it frees mapped blocks, up to 32 MiB; setting them turns
// that off, which changes nothing for blocks below 128 KiB, 16,000 bars).
void UseMemory(Memory memory) {
  if (memory == Memory::Warm) {
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 1024 * 1024 * 1024);
  } else if (memory == Memory::Default) {
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    mallopt(M_TRIM_THRESHOLD, 128 * 1024);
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

// A host calling again and again over the same series: the time of
// CyclePeriodWithWork with one buffer it keeps (the benchmark's own time),
// and as shares of CyclePeriod with freed memory kept, taking turns:
// with_work_of_warm (the new entry's), default_of_warm (CyclePeriod with the
// allocator a host has). Faults per call of each.
void RunHostMemory(benchmark::State& state, int32_t selector) {
  const auto bars = static_cast<int32_t>(state.range(0));
  const Prices p = MakePrices(Shape::Cycle, bars);
  std::vector<float> result(static_cast<size_t>(bars));
  const int64_t bytes = CyclePeriodWorkBytes(bars);
  std::vector<double> work(static_cast<size_t>(bytes) / sizeof(double) + 8);
  const auto withWork = [&] {
    if (CyclePeriodWithWork(p.high.data(), p.low.data(), selector, bars, result.data(), work.data(),
                            bytes) != CYCLEPERIOD_STREAM_OK)
      std::abort();
  };
  const auto library = [&] {
    CyclePeriod(p.high.data(), p.low.data(), selector, bars, result.data());
  };

  withWork();
  int64_t calls = 0;
  for (auto _ : state) {
    withWork();
    benchmark::DoNotOptimize(result.data());
    ++calls;
  }
  state.SetItemsProcessed(calls * bars);

  const int probe = bars >= 1000000 ? 1 : bars >= 100000 ? 5 : 50;
  double withWorkBest = 1e300, defaultBest = 1e300, warmBest = 1e300;
  long withWorkFaults = 0, defaultFaults = 0, warmFaults = 0;
  const auto timed = [&](Memory memory, auto call, double& best, long& faults) {
    UseMemory(memory);
    call();  // the heap as this setting leaves it
    const long before = MinorFaults();
    best = std::min(best, SecondsPerCall(call, probe));
    faults += MinorFaults() - before;
  };
  constexpr int turns = 15;
  for (int turn = 0; turn < turns; ++turn) {
    timed(Memory::Default, withWork, withWorkBest, withWorkFaults);
    timed(Memory::Default, library, defaultBest, defaultFaults);
    timed(Memory::Warm, library, warmBest, warmFaults);
  }
  state.counters["with_work_of_warm"] = withWorkBest / warmBest;
  state.counters["default_of_warm"] = defaultBest / warmBest;
  state.counters["warm_ns/bar"] = warmBest / bars * 1e9;
  const double perCall = 1.0 / (turns * probe);
  state.counters["faults/call_with_work"] = static_cast<double>(withWorkFaults) * perCall;
  state.counters["faults/call_default"] = static_cast<double>(defaultFaults) * perCall;
  state.counters["faults/call_warm"] = static_cast<double>(warmFaults) * perCall;
}

void RegisterAll() {
  for (int32_t selector : {1, 4}) {
    const std::string name = "HostMemory/selector:" + std::to_string(selector);
    benchmark::RegisterBenchmark(name.c_str(), RunHostMemory, selector)
        ->Arg(1000)
        ->Arg(10000)
        ->Arg(100000)
        ->Unit(benchmark::kMicrosecond)
        ->MinTime(0.1);
  }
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

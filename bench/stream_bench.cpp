// A stream's push (all ten values), block push and revision against the
// batch call's cost per bar of selectors 1 and 4, the two halves of a
// push's work; side by side in one run, with a warm allocator. Also the
// sizes of the stream's state and image. With CYCLEPERIOD_BENCH_PREVIOUS_STREAM
// naming another build of the stream library (a path to its
// libcycleperiod_stream.so), its pushes are timed in the same turns too,
// and this build's time as a share of theirs (of_previous). The push and
// block-push benchmarks run this build's stream without the trust rule
// (trust:0) and with it (trust:1); the previous build's as it comes.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "bench_series.h"
#include "cycleperiod.h"
#include "cycleperiod_stream.h"
#include "stream/stream_state.h"

namespace cycleperiod::bench {
namespace {

// The stream functions a benchmark pushes through: this build's, or the
// previous build's.
struct StreamCalls {
  CyclePeriodStream*(CYCLEPERIOD_STREAM_CALL* create)(void);
  void(CYCLEPERIOD_STREAM_CALL* free)(CyclePeriodStream*);
  int32_t(CYCLEPERIOD_STREAM_CALL* push)(CyclePeriodStream*, float, float, float*);
  int32_t(CYCLEPERIOD_STREAM_CALL* pushBars)(CyclePeriodStream*, const float*, const float*,
                                             int32_t, float*);
};
const StreamCalls thisBuild{CyclePeriodStreamCreate, CyclePeriodStreamFree, CyclePeriodStreamPush,
                            CyclePeriodStreamPushBars};

// The previous build's, or nulls. It shares the library's soname, so it is
// loaded in a namespace of its own, where the loader does not take it for
// the library already loaded.
StreamCalls previousBuild{};

template <typename Function>
bool Find(void* library, const char* name, Function& function) {
  void* symbol = library != nullptr ? dlsym(library, name) : nullptr;
  if (symbol == nullptr) return false;
  std::memcpy(&function, &symbol, sizeof function);
  return true;
}

bool LoadPreviousBuild() {
  const char* path = std::getenv("CYCLEPERIOD_BENCH_PREVIOUS_STREAM");
  if (path == nullptr || *path == '\0') return true;
  void* library = dlmopen(LM_ID_NEWLM, path, RTLD_NOW | RTLD_LOCAL);
  StreamCalls calls{};
  if (!Find(library, "CyclePeriodStreamCreate", calls.create) ||
      !Find(library, "CyclePeriodStreamFree", calls.free) ||
      !Find(library, "CyclePeriodStreamPush", calls.push) ||
      !Find(library, "CyclePeriodStreamPushBars", calls.pushBars)) {
    std::fprintf(stderr, "CYCLEPERIOD_BENCH_PREVIOUS_STREAM: cannot load the stream from %s: %s\n",
                 path, dlerror());
    return false;
  }
  previousBuild = calls;
  return true;
}

template <typename Step>
double Seconds(Step step) {
  const auto start = std::chrono::steady_clock::now();
  step();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The stream's time over `bars` bars, given by `stream(calls, s)` with
// this build's calls, as a share of the batch call's for selectors 1 and 4
// together over the same bars (x_batch_1_and_4), and of the previous
// build's time, if one is loaded (of_previous). They take turns, and each
// keeps its best turn, so that a slow moment of a shared machine does not
// fall on one of them only.
template <typename Stream>
void RatiosToBatch(benchmark::State& state, const Prices& p, int32_t bars, CyclePeriodStream* s,
                   Stream stream) {
  std::vector<float> result(static_cast<size_t>(bars));
  const auto batch = [&](int32_t selector) {
    return Seconds(
        [&] { CyclePeriod(p.high.data(), p.low.data(), selector, bars, result.data()); });
  };
  CyclePeriodStream* previous = previousBuild.create != nullptr ? previousBuild.create() : nullptr;
  double one = 1e300, four = 1e300, streamed = 1e300, previously = 1e300;
  for (int turn = 0, turns = bars >= 1000000 ? 5 : 30; turn < turns; ++turn) {
    one = std::min(one, batch(SmoothPeriod));
    four = std::min(four, batch(Snr));
    streamed = std::min(streamed, Seconds([&] { stream(thisBuild, s); }));
    if (previous != nullptr) {
      previously = std::min(previously, Seconds([&] { stream(previousBuild, previous); }));
    }
  }
  state.counters["x_batch_1_and_4"] = streamed / (one + four);
  if (previous != nullptr) {
    state.counters["of_previous"] = streamed / previously;
    previousBuild.free(previous);
  }
}

// A stream of this build, with the trust rule switched on when `trust`.
CyclePeriodStream* NewStream(int64_t trust) {
  CyclePeriodStream* s = CyclePeriodStreamCreate();
  if (trust != 0) CyclePeriodStreamSetTrustBelow(s, CYCLEPERIOD_TRUST_BELOW_DB);
  return s;
}

// The series pushed bar by bar into `s`, every value written.
void PushAll(const StreamCalls& calls, CyclePeriodStream* s, const Prices& p, int32_t bars) {
  float values[CYCLEPERIOD_STREAM_VALUES];
  for (size_t l = 0; l < static_cast<size_t>(bars); ++l) {
    calls.push(s, p.high[l], p.low[l], values);
    benchmark::DoNotOptimize(values);
  }
}

// The series pushed into `s` in blocks of `block` bars (the last may be
// shorter), every value written into `values`.
void PushBlocks(const StreamCalls& calls, CyclePeriodStream* s, const Prices& p, int32_t bars,
                int32_t block, std::vector<float>& values) {
  for (int32_t l = 0; l < bars; l += block) {
    const int32_t count = bars - l < block ? bars - l : block;
    calls.pushBars(s, p.high.data() + l, p.low.data() + l, count, values.data());
    benchmark::DoNotOptimize(values.data());
  }
}

void Batch(benchmark::State& state, int32_t selector) {
  const auto bars = static_cast<int32_t>(state.range(0));
  const Prices p = MakePrices(Shape::Cycle, bars);
  std::vector<float> result(static_cast<size_t>(bars));
  for (auto _ : state) {
    CyclePeriod(p.high.data(), p.low.data(), selector, bars, result.data());
    benchmark::DoNotOptimize(result.data());
  }
  state.SetItemsProcessed(state.iterations() * bars);
}

// One push a step, over the series and again; the ratio to the batch call
// of selectors 1 and 4 is timed in the same run.
void Push(benchmark::State& state) {
  const auto bars = static_cast<int32_t>(state.range(0));
  const Prices p = MakePrices(Shape::Cycle, bars);
  CyclePeriodStream* s = NewStream(state.range(1));
  float values[CYCLEPERIOD_STREAM_VALUES];
  size_t l = 0;
  for (auto _ : state) {
    CyclePeriodStreamPush(s, p.high[l], p.low[l], values);
    benchmark::DoNotOptimize(values);
    l = l + 1 == p.high.size() ? 0 : l + 1;
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["state_bytes"] = sizeof(stream::StreamState);
  state.counters["image_bytes"] = CyclePeriodStreamSave(s, nullptr, 0);
  RatiosToBatch(state, p, bars, s, [&](const StreamCalls& calls, CyclePeriodStream* stream) {
    PushAll(calls, stream, p, bars);
  });
  CyclePeriodStreamFree(s);
}

// Blocks of state.range(1) bars (0: the whole series in one block) a step,
// over the series and again; the ratio to the batch call of selectors 1
// and 4 is timed in the same run.
void PushBars(benchmark::State& state) {
  const auto bars = static_cast<int32_t>(state.range(0));
  const auto block = state.range(1) == 0 ? bars : static_cast<int32_t>(state.range(1));
  const Prices p = MakePrices(Shape::Cycle, bars);
  CyclePeriodStream* s = NewStream(state.range(2));
  std::vector<float> values(static_cast<size_t>(block) * CYCLEPERIOD_STREAM_VALUES);
  int32_t l = 0;
  for (auto _ : state) {
    const int32_t count = bars - l < block ? bars - l : block;
    CyclePeriodStreamPushBars(s, p.high.data() + l, p.low.data() + l, count, values.data());
    benchmark::DoNotOptimize(values.data());
    l = l + count == bars ? 0 : l + count;
  }
  state.SetItemsProcessed(state.iterations() * block);
  RatiosToBatch(state, p, bars, s, [&](const StreamCalls& calls, CyclePeriodStream* stream) {
    PushBlocks(calls, stream, p, bars, block, values);
  });
  CyclePeriodStreamFree(s);
}

// One revision a step of a stream that has taken the whole series.
void Revise(benchmark::State& state) {
  const auto bars = static_cast<int32_t>(state.range(0));
  const Prices p = MakePrices(Shape::Cycle, bars);
  CyclePeriodStream* s = CyclePeriodStreamCreate();
  float values[CYCLEPERIOD_STREAM_VALUES];
  for (size_t l = 0; l < p.high.size(); ++l) CyclePeriodStreamPush(s, p.high[l], p.low[l], values);
  size_t l = 0;
  for (auto _ : state) {
    CyclePeriodStreamRevise(s, p.high[l], p.low[l], values);
    benchmark::DoNotOptimize(values);
    l = l + 1 == p.high.size() ? 0 : l + 1;
  }
  state.SetItemsProcessed(state.iterations());
}

// A zero the compiler cannot see through.
volatile uint32_t opaqueZero = 0;

// One push a step whose high price waits for every value of the push
// before (their bits masked to nothing by a zero the compiler cannot see):
// a push's latency, from its prices to its last value, where StreamPush
// lets the processor overlap each push with the next as far as its window
// reaches. The masking adds a few cycles.
void PushChained(benchmark::State& state) {
  const auto bars = static_cast<int32_t>(state.range(0));
  const Prices p = MakePrices(Shape::Cycle, bars);
  CyclePeriodStream* s = CyclePeriodStreamCreate();
  float values[CYCLEPERIOD_STREAM_VALUES] = {};
  const uint32_t zero = opaqueZero;
  size_t l = 0;
  for (auto _ : state) {
    uint32_t waited = 0;
    for (const float value : values) {
      uint32_t bits;
      std::memcpy(&bits, &value, sizeof bits);
      waited |= bits;
    }
    uint32_t highBits;
    std::memcpy(&highBits, &p.high[l], sizeof highBits);
    highBits |= waited & zero;
    float high;
    std::memcpy(&high, &highBits, sizeof high);
    CyclePeriodStreamPush(s, high, p.low[l], values);
    l = l + 1 == p.high.size() ? 0 : l + 1;
  }
  state.SetItemsProcessed(state.iterations());
  CyclePeriodStreamFree(s);
}

void RegisterAll() {
  for (auto* b : {benchmark::RegisterBenchmark("Batch/selector:1", Batch, SmoothPeriod),
                  benchmark::RegisterBenchmark("Batch/selector:4", Batch, Snr),
                  benchmark::RegisterBenchmark("StreamPushChained", PushChained),
                  benchmark::RegisterBenchmark("StreamRevise", Revise)}) {
    b->Arg(10000)->Arg(1000000);
  }
  benchmark::RegisterBenchmark("StreamPush", Push)
      ->ArgNames({"bars", "trust"})
      ->ArgsProduct({{10000, 1000000}, {0, 1}});
  benchmark::RegisterBenchmark("StreamPushBars", PushBars)
      ->ArgNames({"bars", "block", "trust"})
      ->ArgsProduct({{10000, 1000000}, {64, 0}, {0, 1}});
}

}  // namespace
}  // namespace cycleperiod::bench

int main(int argc, char** argv) {
  // A warm allocator: freed work memory stays in the heap for the next call.
  mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
  mallopt(M_TRIM_THRESHOLD, 1024 * 1024 * 1024);
  if (!cycleperiod::bench::LoadPreviousBuild()) return 1;
  cycleperiod::bench::RegisterAll();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

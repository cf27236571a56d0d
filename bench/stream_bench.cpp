// A stream's push (all ten values), block push and revision against the
// batch call's cost per bar of selectors 1 and 4, the two halves of a
// push's work; side by side in one run, with a warm allocator. Also the
// sizes of the stream's state and image.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "bench_series.h"
#include "cycleperiod.h"
#include "cycleperiod_stream.h"
#include "stream/stream_state.h"

namespace cycleperiod::bench {
namespace {

template <typename Step>
double Seconds(Step step) {
  const auto start = std::chrono::steady_clock::now();
  step();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The stream's time over `bars` bars given by `stream()` as a share of the
// batch call's for selectors 1 and 4 together over the same bars. The three
// take turns, and each keeps its best turn, so that a slow moment of a
// shared machine does not fall on one of them only.
template <typename Stream>
double RatioToBatch(const Prices& p, int32_t bars, Stream stream) {
  std::vector<float> result(static_cast<size_t>(bars));
  const auto batch = [&](int32_t selector) {
    return Seconds(
        [&] { CyclePeriod(p.high.data(), p.low.data(), selector, bars, result.data()); });
  };
  double one = 1e300, four = 1e300, streamed = 1e300;
  for (int turn = 0, turns = bars >= 1000000 ? 5 : 30; turn < turns; ++turn) {
    one = std::min(one, batch(SmoothPeriod));
    four = std::min(four, batch(Snr));
    streamed = std::min(streamed, Seconds(stream));
  }
  return streamed / (one + four);
}

// The series pushed bar by bar into `s`, every value written.
void PushAll(CyclePeriodStream* s, const Prices& p, int32_t bars) {
  float values[CYCLEPERIOD_STREAM_VALUES];
  for (size_t l = 0; l < static_cast<size_t>(bars); ++l) {
    CyclePeriodStreamPush(s, p.high[l], p.low[l], values);
    benchmark::DoNotOptimize(values);
  }
}

// The series pushed into `s` in blocks of `block` bars (the last may be
// shorter), every value written into `values`.
void PushBlocks(CyclePeriodStream* s, const Prices& p, int32_t bars, int32_t block,
                std::vector<float>& values) {
  for (int32_t l = 0; l < bars; l += block) {
    const int32_t count = bars - l < block ? bars - l : block;
    CyclePeriodStreamPushBars(s, p.high.data() + l, p.low.data() + l, count, values.data());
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
  CyclePeriodStream* s = CyclePeriodStreamCreate();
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
  state.counters["x_batch_1_and_4"] = RatioToBatch(p, bars, [&] { PushAll(s, p, bars); });
  CyclePeriodStreamFree(s);
}

// Blocks of state.range(1) bars (0: the whole series in one block) a step,
// over the series and again; the ratio to the batch call of selectors 1
// and 4 is timed in the same run.
void PushBars(benchmark::State& state) {
  const auto bars = static_cast<int32_t>(state.range(0));
  const auto block = state.range(1) == 0 ? bars : static_cast<int32_t>(state.range(1));
  const Prices p = MakePrices(Shape::Cycle, bars);
  CyclePeriodStream* s = CyclePeriodStreamCreate();
  std::vector<float> values(static_cast<size_t>(block) * CYCLEPERIOD_STREAM_VALUES);
  int32_t l = 0;
  for (auto _ : state) {
    const int32_t count = bars - l < block ? bars - l : block;
    CyclePeriodStreamPushBars(s, p.high.data() + l, p.low.data() + l, count, values.data());
    benchmark::DoNotOptimize(values.data());
    l = l + count == bars ? 0 : l + count;
  }
  state.SetItemsProcessed(state.iterations() * block);
  state.counters["x_batch_1_and_4"] =
      RatioToBatch(p, bars, [&] { PushBlocks(s, p, bars, block, values); });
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

void RegisterAll() {
  for (auto* b : {benchmark::RegisterBenchmark("Batch/selector:1", Batch, SmoothPeriod),
                  benchmark::RegisterBenchmark("Batch/selector:4", Batch, Snr),
                  benchmark::RegisterBenchmark("StreamPush", Push),
                  benchmark::RegisterBenchmark("StreamRevise", Revise)}) {
    b->Arg(10000)->Arg(1000000);
  }
  benchmark::RegisterBenchmark("StreamPushBars", PushBars)
      ->ArgNames({"bars", "block"})
      ->ArgsProduct({{10000, 1000000}, {64, 0}});
}

}  // namespace
}  // namespace cycleperiod::bench

int main(int argc, char** argv) {
  // A warm allocator: freed work memory stays in the heap for the next call.
  mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
  mallopt(M_TRIM_THRESHOLD, 1024 * 1024 * 1024);
  cycleperiod::bench::RegisterAll();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

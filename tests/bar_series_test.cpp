// The series table and the stages table against what the stages do, on both
// ways the stages run (a stream's step a bar at a time, the batch call's
// blocks): the stages read each series exactly as far back as the table's
// reach, which sizes the stream's rings; each stage reads only what it and
// the stages before it write; each output needs exactly the stages the table
// gives it. A stage that reads a series through Earlier further back than
// its reach does not compile (bar_series.h); these catch the other reads.
#include "analysis/bar_series.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "analysis/all_outputs.h"
#include "analysis/outputs.h"
#include "test_support.h"

namespace cycleperiod::test {
namespace {

// A whole series that notes whether it was read or written, and how far
// behind the bar being computed.
struct ProbedSeries {
  std::vector<double> bars;
  const int32_t* now = nullptr;
  mutable int32_t deepest = 0;
  mutable bool touched = false;

  const double& operator[](int32_t l) const {
    deepest = std::max(deepest, *now - l);
    touched = true;
    return bars[static_cast<size_t>(l)];
  }
  double& operator[](int32_t l) { return const_cast<double&>(std::as_const(*this)[l]); }
};

struct ProbedBars {
  explicit ProbedBars(int32_t count) {
#define CYCLEPERIOD_PROBE_START(name, reach, request, start, stage) \
  name.bars.resize(static_cast<size_t>(count));                     \
  name.now = &bar;
    CYCLEPERIOD_BAR_SERIES(CYCLEPERIOD_PROBE_START)
#undef CYCLEPERIOD_PROBE_START
  }

  // The stages that write the series touched since the last call.
  StageSet TouchedWriters() {
    StageSet writers = 0;
#define CYCLEPERIOD_PROBE_TOUCHED(name, reach, request, start, stage) \
  if (name.touched) writers |= StageBit(Stage::stage);                \
  name.touched = false;
    CYCLEPERIOD_BAR_SERIES(CYCLEPERIOD_PROBE_TOUCHED)
#undef CYCLEPERIOD_PROBE_TOUCHED
    return writers;
  }

  int32_t bar = 0;
#define CYCLEPERIOD_PROBE(name, reach, request, start, stage) ProbedSeries name;
  CYCLEPERIOD_BAR_SERIES(CYCLEPERIOD_PROBE)
#undef CYCLEPERIOD_PROBE
  PeriodSearch PeriodSums;
};

constexpr Stage Stages[] = {Stage::Components, Stage::SignalToNoise, Stage::Phase, Stage::Period};

// The value of output S at bar l, read through the probe.
template <int32_t S>
StageSet WritersOfOutput(int32_t l, ProbedBars& w) {
  w.bar = l;
  w.TouchedWriters();
  static_cast<void>(OutputAt<S>(l, std::as_const(w)));
  return w.TouchedWriters();
}

template <int32_t... S>
std::vector<StageSet> WritersOfOutputs(int32_t l, ProbedBars& w,
                                       std::integer_sequence<int32_t, S...>) {
  return {WritersOfOutput<S + SmoothPeriod>(l, w)...};
}

// Prices whose NaN at bar 300 sends the period search down its whole window.
Prices DeepPrices() {
  Prices p = Noisy(900, 99, 20, true);
  p.high[300] = std::numeric_limits<float>::quiet_NaN();
  return p;
}

TEST(BarSeries, AStreamsStepReadsEachSeriesAsFarBackAsTheTableSays) {
  const Prices p = DeepPrices();
  ProbedBars w(p.count());
  for (int32_t l = 0; l < WarmUpBars; ++l) {
    w.bar = l;
    WarmUpBar(l, p.high[size_t(l)], p.low[size_t(l)], w);
  }
  float values[OutputCount];
  for (int32_t l = WarmUpBars; l < p.count(); ++l) {
    w.bar = l;
    const PhaseRatioOfBar r = MeasureAllOutputs(l, p.high[size_t(l)], p.low[size_t(l)], w);
    WriteAllOutputs(l, std::as_const(w), r, values);
    WritersOfOutputs(l, w, std::make_integer_sequence<int32_t, OutputCount>{});
  }
#define CYCLEPERIOD_EXPECT_REACH(name, reach, request, start, stage) \
  EXPECT_EQ(w.name.deepest, reach) << "how far back the stages read " #name;
  CYCLEPERIOD_BAR_SERIES(CYCLEPERIOD_EXPECT_REACH)
#undef CYCLEPERIOD_EXPECT_REACH
}

// The first series and bar, among bars begin to end - 1, at which two work
// sets differ in their bits; empty when none does.
std::string FirstDifferentSeries(const WorkSet& a, const WorkSet& b, int32_t begin, int32_t end) {
#define CYCLEPERIOD_COMPARE_SERIES(name, reach, request, start, stage) \
  for (int32_t l = begin; l < end; ++l) {                              \
    if (Bits(a.name[l]) != Bits(b.name[l])) {                          \
      return #name " at bar " + std::to_string(l);                     \
    }                                                                  \
  }
  CYCLEPERIOD_BAR_SERIES(CYCLEPERIOD_COMPARE_SERIES)
#undef CYCLEPERIOD_COMPARE_SERIES
  return "";
}

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

TEST(BarSeries, TheBlocksReadNoSeriesFurtherBackThanTheTableSays) {
  // Blocks of every length modulo 4 (the lanes), around the search's NaN.
  const Prices p = DeepPrices();
  for (int32_t length : {1, 2, 3, 4, 63, 128, 513}) {
    const int32_t begin = 340 - length / 2, end = begin + length;
    Bars clean(p);
    clean.Measure(WarmUpBars, begin);
    clean.Measure(begin, end);
    // Each series in turn, NaN on every bar before its reach: the blocks
    // give the same bits.
#define CYCLEPERIOD_BEYOND_REACH(name, reach, request, start, stage)                        \
  {                                                                                         \
    Bars poisoned(p);                                                                       \
    poisoned.Measure(WarmUpBars, begin);                                                    \
    for (int32_t l = 0; l < begin - (reach); ++l) poisoned.w.name[l] = NaN;                 \
    poisoned.Measure(begin, end);                                                           \
    EXPECT_EQ(FirstDifferentSeries(clean.w, poisoned.w, begin, end), "")                    \
        << "a block of " << length << " bars reads " #name " further back than its reach, " \
        << (reach);                                                                         \
  }
    CYCLEPERIOD_BAR_SERIES(CYCLEPERIOD_BEYOND_REACH)
#undef CYCLEPERIOD_BEYOND_REACH
  }
}

// Makes NaN every bar up to `last` of the series that `stage` writes.
void Poison(Stage stage, int32_t last, WorkSet& w) {
#define CYCLEPERIOD_POISON(name, reach, request, start, series_stage) \
  if (Stage::series_stage == stage) std::fill(w.name, w.name + last + 1, NaN);
  CYCLEPERIOD_BAR_SERIES(CYCLEPERIOD_POISON)
#undef CYCLEPERIOD_POISON
}

// Runs the stages of `set` on bar l, as the batch call's blocks run them.
template <StageSet... K>
void RunStages(StageSet set, int32_t l, Bars& b, std::integer_sequence<StageSet, K...>) {
  ((set == K ? b.Measure<K>(l, l + 1) : void()), ...);
}
void RunStages(StageSet set, int32_t l, Bars& b) {
  RunStages(set, l, b, std::make_integer_sequence<StageSet, AllOutputStages() + 1>{});
}

// Whether the series that `stage` writes hold other bits at bar l in a and b.
bool StageDiffers(Stage stage, const WorkSet& a, const WorkSet& b, int32_t l) {
  bool differs = false;
#define CYCLEPERIOD_STAGE_DIFFERS(name, reach, request, start, series_stage) \
  if (Stage::series_stage == stage) differs = differs || Bits(a.name[l]) != Bits(b.name[l]);
  CYCLEPERIOD_BAR_SERIES(CYCLEPERIOD_STAGE_DIFFERS)
#undef CYCLEPERIOD_STAGE_DIFFERS
  return differs;
}

TEST(BarSeries, EachOutputRunsTheStagesItReadsFromAndNoOthers) {
  const Prices p = Noisy(200, 7, 20, true);
  const int32_t last = p.count() - 1;
  Bars clean(p);
  clean.Measure(WarmUpBars, p.count());

  // What each stage reads, found by running it alone on the last bar, as
  // the batch call's blocks run it, after the stages before it and with the
  // series of another stage made NaN: it reads nothing that a later stage
  // writes.
  StageSet readFrom[std::size(Stages)] = {};
  for (Stage stage : Stages) {
    StageSet& read = readFrom[static_cast<size_t>(stage)];
    read = StageBit(stage);
    for (Stage other : Stages) {
      if (other == stage) continue;
      Bars b(p);
      b.Measure(WarmUpBars, last);
      RunStages(StageBit(stage) - 1, last, b);
      Poison(other, last, b.w);
      RunStages(StageBit(stage), last, b);
      if (StageDiffers(stage, clean.w, b.w, last)) read |= StageBit(other);
    }
    EXPECT_LT(read, StageBit(stage) << 1)
        << "stage " << static_cast<int>(stage) << " reads a later stage's series";
  }

  // An output needs the stages whose series it reads, and what they read.
  ProbedBars w(p.count());
  for (int32_t l = 0; l < p.count(); ++l) {
    w.bar = l;
    if (l < WarmUpBars) {
      WarmUpBar(l, p.high[size_t(l)], p.low[size_t(l)], w);
    } else {
      MeasureAllOutputs(l, p.high[size_t(l)], p.low[size_t(l)], w);
    }
  }
  const std::vector<StageSet> read =
      WritersOfOutputs(last, w, std::make_integer_sequence<int32_t, OutputCount>{});
  for (int32_t selector = SmoothPeriod; selector <= PhaseAngle; ++selector) {
    StageSet needed = read[size_t(selector - SmoothPeriod)];
    for (auto k = std::size(Stages); k-- > 0;) {
      if (Runs(needed, Stages[k])) needed |= readFrom[k];
    }
    EXPECT_EQ(StagesFor(selector), needed) << "the stages of selector " << selector;
  }
  EXPECT_EQ(StagesFor(0), 0U);
  EXPECT_EQ(StagesFor(11), 0U);
}

}  // namespace
}  // namespace cycleperiod::test

// The series table and the stages table against what the stages do: the
// stages read each series exactly as far back as the table's reach, which
// sizes the stream's rings; each stage reads only what it and the stages
// before it write; each output needs exactly the stages the table gives it.
#include "analysis/bar_series.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#include "analysis/outputs.h"
#include "analysis/stages.h"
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

// Bar l of the stages in `stages` (its bits), as a stream runs them.
void Measure(StageSet stages, int32_t l, const Prices& p, ProbedBars& w) {
  w.bar = l;
  const float high = p.high[size_t(l)];
  const float low = p.low[size_t(l)];
  if (Runs(stages, Stage::Components)) MeasureBar<StageBit(Stage::Components)>(l, high, low, w);
  if (Runs(stages, Stage::SignalToNoise)) {
    MeasureBar<StageBit(Stage::SignalToNoise)>(l, high, low, w);
  }
  if (Runs(stages, Stage::Phase)) MeasureBar<StageBit(Stage::Phase)>(l, high, low, w);
  if (Runs(stages, Stage::Period)) MeasureBar<StageBit(Stage::Period)>(l, high, low, w);
}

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

TEST(BarSeries, TheStagesReadEachSeriesAsFarBackAsTheTableSays) {
  // A NaN price sends the period search down its whole window.
  Prices p = Noisy(400, 99, 20, true);
  p.high[300] = std::numeric_limits<float>::quiet_NaN();
  ProbedBars w(p.count());
  for (int32_t l = 0; l < WarmUpBars; ++l) {
    w.bar = l;
    WarmUpBar(l, p.high[size_t(l)], p.low[size_t(l)], w);
  }
  for (int32_t l = WarmUpBars; l < p.count(); ++l) {
    Measure(AllOutputStages(), l, p, w);
    WritersOfOutputs(l, w, std::make_integer_sequence<int32_t, OutputCount>{});
  }
#define CYCLEPERIOD_EXPECT_REACH(name, reach, request, start, stage) \
  EXPECT_EQ(w.name.deepest, reach) << "how far back the stages read " #name;
  CYCLEPERIOD_BAR_SERIES(CYCLEPERIOD_EXPECT_REACH)
#undef CYCLEPERIOD_EXPECT_REACH
}

TEST(BarSeries, EachOutputRunsTheStagesItReadsFromAndNoOthers) {
  const Prices p = Noisy(200, 7, 20, true);
  ProbedBars w(p.count());
  for (int32_t l = 0; l < WarmUpBars; ++l) WarmUpBar(l, p.high[size_t(l)], p.low[size_t(l)], w);
  for (int32_t l = WarmUpBars; l < p.count() - 1; ++l) Measure(AllOutputStages(), l, p, w);

  // What each stage reads, found by running it alone on the last bar: it
  // reads nothing that a later stage writes.
  const int32_t last = p.count() - 1;
  StageSet readFrom[std::size(Stages)] = {};
  for (Stage stage : Stages) {
    w.TouchedWriters();
    Measure(StageBit(stage), last, p, w);
    const StageSet writers = w.TouchedWriters();
    readFrom[static_cast<size_t>(stage)] = writers;
    EXPECT_LT(writers, StageBit(stage) << 1)
        << "stage " << static_cast<int>(stage) << " reads a later stage's series";
  }

  // An output needs the stages whose series it reads, and what they read.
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

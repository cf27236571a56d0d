// The series table against what the stages do: the stages read each series
// exactly as far back as the table's reach, which sizes the stream's rings.
#include "analysis/bar_series.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#include "analysis/components.h"
#include "analysis/outputs.h"
#include "analysis/phase_period.h"
#include "analysis/signal_to_noise.h"
#include "test_support.h"

namespace cycleperiod::test {
namespace {

// A whole series that notes how far behind the bar being computed each read
// or write reaches.
struct ProbedSeries {
  std::vector<double> bars;
  const int32_t* now = nullptr;
  mutable int32_t deepest = 0;

  const double& operator[](int32_t l) const {
    deepest = std::max(deepest, *now - l);
    return bars[static_cast<size_t>(l)];
  }
  double& operator[](int32_t l) { return const_cast<double&>(std::as_const(*this)[l]); }
};

struct ProbedBars {
  explicit ProbedBars(int32_t count) {
#define CYCLEPERIOD_PROBE_START(name, reach, request, start) \
  name.bars.resize(static_cast<size_t>(count));              \
  name.now = &bar;
    CYCLEPERIOD_BAR_SERIES(CYCLEPERIOD_PROBE_START)
#undef CYCLEPERIOD_PROBE_START
  }
  int32_t bar = 0;
#define CYCLEPERIOD_PROBE(name, reach, request, start) ProbedSeries name;
  CYCLEPERIOD_BAR_SERIES(CYCLEPERIOD_PROBE)
#undef CYCLEPERIOD_PROBE
  PeriodSearch PeriodSums;
};

// Every output of bar l, as the stream reads them.
template <int32_t... S>
void ReadOutputs(int32_t l, const ProbedBars& w, std::integer_sequence<int32_t, S...>) {
  (static_cast<void>(OutputAt<S + 1>(l, w)), ...);
}

TEST(BarSeries, NoStageReadsFurtherBackThanTheTableSays) {
  // A NaN price sends the period search down its whole window.
  Prices p = Noisy(400, 99, 20, true);
  p.high[300] = std::numeric_limits<float>::quiet_NaN();
  ProbedBars w(p.count());
  for (int32_t j = 0; j < WarmUpBars; ++j) {
    w.bar = j;
    WarmUpBar(j, p.high[size_t(j)], p.low[size_t(j)], w);
  }
  for (int32_t l = WarmUpBars; l < p.count(); ++l) {
    w.bar = l;
    UpdateComponents(l, p.high[size_t(l)], p.low[size_t(l)], w);
    UpdatePhaseAndPeriod(l, w);
    UpdateSignalToNoise(l, p.high[size_t(l)], p.low[size_t(l)], w);
    ReadOutputs(l, w, std::make_integer_sequence<int32_t, 10>{});
  }
#define CYCLEPERIOD_EXPECT_REACH(name, reach, request, start) \
  EXPECT_EQ(w.name.deepest, reach) << "how far back the stages read " #name;
  CYCLEPERIOD_BAR_SERIES(CYCLEPERIOD_EXPECT_REACH)
#undef CYCLEPERIOD_EXPECT_REACH
}

}  // namespace
}  // namespace cycleperiod::test

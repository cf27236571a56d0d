// The bar state's eleven series, in one table from which everything that
// lists them is generated: the batch call's work set and the order of its
// memory requests, the warm-up bar, the stream's rings and the order of
// their slots in a saved image.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>

#include "analysis/measurement.h"

// One row a series, in the order of the rings in the stream's image (format
// version 1: reordering the rows changes that format). Columns:
// - name: the member of the bar state;
// - reach: the farthest bar back that any stage reads to compute bar l
//   (bar l - reach); a stream keeps at least reach + 1 bars of the series.
//   Earlier (below) holds the stages to it when they are compiled, and the
//   table's tests when they run;
// - request: the series' place in the order in which a batch call requests
//   its work memory, which stays as it is for hosts that count requests;
// - start: its value on the warm-up bars, where `median` is the bar's mid
//   price;
// - stage: the stage that writes it from bar 7 on.
#define CYCLEPERIOD_BAR_SERIES(X)                 \
  X(Median, 7, 6, median, Components)             \
  X(Detrend, 4, 7, 0.0, Components)               \
  X(InPhase, 3, 0, 0.0, Components)               \
  X(Quadrature, 2, 1, 0.0, Components)            \
  X(Phase, 1, 2, 0.0, Phase)                      \
  X(DeltaPhase, PeriodWindow - 1, 3, 0.0, Period) \
  X(InstPeriod, 1, 4, 0.0, Period)                \
  X(SmoothPeriod, 1, 5, 0.0, Period)              \
  X(Snr, 1, 8, 0.0, SignalToNoise)                \
  X(RangeAvg, 1, 9, 0.0, SignalToNoise)           \
  X(PowerAvg, 1, 10, 0.0, SignalToNoise)

namespace cycleperiod {

// The stages of the measurement, in the order a bar runs them: each reads
// only series written by itself or by stages before it.
enum class Stage : uint8_t { Components, SignalToNoise, Phase, Period };

struct SeriesFacts {
  const char* name;
  int32_t reach;
  int32_t request;
  Stage stage;
};

// The table's rows as data, for checks and tests.
inline constexpr SeriesFacts BarSeries[] = {
#define CYCLEPERIOD_SERIES_FACTS(name, reach, request, start, stage) \
  {#name, reach, request, Stage::stage},
    CYCLEPERIOD_BAR_SERIES(CYCLEPERIOD_SERIES_FACTS)
#undef CYCLEPERIOD_SERIES_FACTS
};
inline constexpr int32_t SeriesCount = static_cast<int32_t>(std::size(BarSeries));

// Each place of the request order is taken by exactly one series.
constexpr bool RequestOrderIsComplete() {
  for (int32_t place = 0; place < SeriesCount; ++place) {
    int32_t holders = 0;
    for (const SeriesFacts& s : BarSeries) holders += s.request == place;
    if (holders != 1) return false;
  }
  return true;
}
static_assert(RequestOrderIsComplete(), "every series needs its own place in the request order");

// The series by name, in the table's order.
enum class Series : int32_t {
#define CYCLEPERIOD_SERIES_NAME(name, reach, request, start, stage) name,
  CYCLEPERIOD_BAR_SERIES(CYCLEPERIOD_SERIES_NAME)
#undef CYCLEPERIOD_SERIES_NAME
};

// Bar l - Back of series S in the bar state `w`: the way every stage written
// over a bar state reads a series' earlier bars. How far back is checked
// against the series' reach in the table when the stage is compiled, and the
// error names the series: a stream keeps no more bars than the reach, so a
// stage that read further would read a bar its rings have overwritten.
template <Series S, int32_t Back, class Bars>
constexpr auto& Earlier(Bars& w, int32_t l) {
  static_assert(Back >= 1, "an earlier bar: bar l itself is w.<series>[l]");
#define CYCLEPERIOD_SERIES_EARLIER(name, reach, request, start, stage)    \
  if constexpr (S == Series::name) {                                      \
    static_assert(Back <= (reach), "a stage reads " #name                 \
                                   " further back than its reach "        \
                                   "in the series table (bar_series.h)"); \
    return w.name[l - Back];                                              \
  } else
  CYCLEPERIOD_BAR_SERIES(CYCLEPERIOD_SERIES_EARLIER)
#undef CYCLEPERIOD_SERIES_EARLIER
  {
    static_assert(S != S, "a series of the table");
  }
}

// Starts every series at warm-up bar j: the median is the detrending's
// first reference, every other series starts from 0.
template <class Bars>
inline void WarmUpBar(int32_t j, float high, float low, Bars& w) {
  [[maybe_unused]] const double median = MedianPrice(high, low);
#define CYCLEPERIOD_WARM_UP(name, reach, request, start, stage) w.name[j] = start;
  CYCLEPERIOD_BAR_SERIES(CYCLEPERIOD_WARM_UP)
#undef CYCLEPERIOD_WARM_UP
}

}  // namespace cycleperiod

// The bar state of a stream: each series kept in a ring of the last few
// bars, just long enough for the bar steps.
#pragma once

#include <cstdint>

#include "analysis/bar_series.h"
#include "analysis/period_search.h"

namespace cycleperiod::stream {

// The last N bars of a series: bar l lives in slot l mod N.
template <int32_t N>
struct Ring {
  static_assert(N > 0 && (N & (N - 1)) == 0, "a power of two, so that slots wrap with a mask");
  static constexpr int32_t Size = N;

  double& operator[](int32_t l) { return slot[l & (N - 1)]; }
  const double& operator[](int32_t l) const { return slot[l & (N - 1)]; }

  double slot[N] = {};
};

// The smallest ring that holds bars l - reach to l: writing bar l
// overwrites bar l - N, so a revision recomputes bar l from bars that are
// all still there.
constexpr int32_t RingSizeFor(int32_t reach) {
  int32_t size = 1;
  while (size <= reach) size *= 2;
  return size;
}

// The rings of the eleven series, sized from their reach (bar_series.h).
struct SeriesRings {
#define CYCLEPERIOD_SERIES_RING(name, reach, request, start, stage) Ring<RingSizeFor(reach)> name;
  CYCLEPERIOD_BAR_SERIES(CYCLEPERIOD_SERIES_RING)
#undef CYCLEPERIOD_SERIES_RING
};

// The rings in the table's order: the order of the image.
template <class Rings, class Visit>
void ForEachSeries(Rings& r, Visit visit) {
#define CYCLEPERIOD_VISIT_RING(name, reach, request, start, stage) visit(r.name);
  CYCLEPERIOD_BAR_SERIES(CYCLEPERIOD_VISIT_RING)
#undef CYCLEPERIOD_VISIT_RING
}

// Every slot of every ring; the rings hold doubles and nothing else.
inline constexpr int32_t SeriesSlots = static_cast<int32_t>(sizeof(SeriesRings) / sizeof(double));
static_assert(sizeof(SeriesRings) == SeriesSlots * sizeof(double));

// What the bar steps run on.
struct StreamBars : SeriesRings {
  PeriodSearch PeriodSums;
};

}  // namespace cycleperiod::stream

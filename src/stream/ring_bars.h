// The bar state of a stream: each series kept in a ring of the last few
// bars, just long enough for the bar steps.
#pragma once

#include <cstdint>

#include "analysis/bar_series.h"
#include "analysis/period_search.h"

namespace cycleperiod::stream {

// The smallest ring that holds bars l - reach to l: writing bar l
// overwrites bar l - N, so a revision recomputes bar l from bars that are
// all still there.
constexpr int32_t RingSizeFor(int32_t reach) {
  int32_t size = 1;
  while (size <= reach) size *= 2;
  return size;
}

// Slots a ring stores at least. The rings of two bars store four, so that
// a bar step finds them at the same slot, (l - k) mod 4, as the rings of
// four: fewer slot numbers to form for each bar.
inline constexpr int32_t FewestStoredSlots = 4;

// The last N bars of a series (N a power of two): bar l lives in slot l
// mod Stored. An image holds the N bars alone.
template <int32_t N>
struct Ring {
  static_assert(N > 0 && (N & (N - 1)) == 0, "a power of two, so that slots wrap with a mask");
  static constexpr int32_t Size = N;
  static constexpr int32_t Stored = N < FewestStoredSlots ? FewestStoredSlots : N;

  double& operator[](int32_t l) { return slot[l & (Stored - 1)]; }
  const double& operator[](int32_t l) const { return slot[l & (Stored - 1)]; }

  // The image's slot j: the bar congruent to j modulo N among the N bars up
  // to `newest`, as a ring of exactly N slots keeps it.
  double& ImageSlot(int32_t newest, int32_t j) {
    return (*this)[newest - ((newest - j) & (N - 1))];
  }
  const double& ImageSlot(int32_t newest, int32_t j) const {
    return (*this)[newest - ((newest - j) & (N - 1))];
  }

  double slot[Stored] = {};
};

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

// The slots of every ring in an image: the bars each keeps.
constexpr int32_t ImageSlotsOfTheRings() {
  int32_t slots = 0;
  for (const SeriesFacts& series : BarSeries) slots += RingSizeFor(series.reach);
  return slots;
}
inline constexpr int32_t SeriesSlots = ImageSlotsOfTheRings();

// What the bar steps run on.
struct StreamBars : SeriesRings {
  PeriodSearch PeriodSums;
};

}  // namespace cycleperiod::stream

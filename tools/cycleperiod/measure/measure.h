// Measures a price table through the library's stream interface.
#pragma once

#include <cstdint>
#include <vector>

#include "cycleperiod.h"
#include "cycleperiod_stream.h"
#include "measure/series.h"
#include "read/price_table.h"

namespace cycleperiod::cli {

// One computed series, one value per row of the table.
struct Series {
  SeriesInfo info;
  std::vector<float> values;
};

struct Measurement {
  // Per row: the bar's place in the measured series (counted from the
  // oldest measured bar; a revision has the place of the bar it revises),
  // or -1 for a bar left out. The first CYCLEPERIOD_WARM_UP_BARS places have
  // no value, whatever the number in `values` (a real value may equal the
  // no-value mark).
  std::vector<int32_t> place;
  std::vector<Series> series;

  bool HasValue(std::size_t row) const { return place[row] >= CYCLEPERIOD_WARM_UP_BARS; }
};

// Computes each series in `wanted` over the bars of the table, oldest
// first, leaving out skipped bars: the others get exactly the values they
// would get if the skipped bars were not in the file. A bar at the time of
// the bar before it (the same instant, see BarTrack) revises that bar: its
// row gets the values of the revised bar. Throws cycleperiod::StreamError when the library fails.
// `trustBelow` is the trust rule's threshold, in decibels.
Measurement Measure(const PriceTable& table, const std::vector<const SeriesInfo*>& wanted,
                    double trustBelow = CYCLEPERIOD_TRUST_BELOW_DB);

}  // namespace cycleperiod::cli

// Measures the price table through the library's public interface.
#pragma once

#include <cstdint>
#include <vector>

#include "cycleperiod.h"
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
  // oldest measured bar), or -1 for a bar left out. The first
  // CYCLEPERIOD_WARM_UP_BARS places have no value, whatever the number in
  // `values` (a real value may equal the no-value mark).
  std::vector<int32_t> place;
  std::vector<Series> series;

  bool HasValue(std::size_t row) const { return place[row] >= CYCLEPERIOD_WARM_UP_BARS; }
};

// The library's entry point; tests hand in one that fails.
using CyclePeriodFunction = void (*)(const float*, const float*, int32_t, int32_t, float*);

// Computes each series in `wanted` over the bars of the table, oldest
// first, leaving out skipped bars: the others get exactly the values they
// would get if the skipped bars were not in the file. Throws
// std::runtime_error when the library could not get its work memory.
Measurement Measure(const PriceTable& table, const std::vector<const SeriesInfo*>& wanted,
                    CyclePeriodFunction compute = &CyclePeriod);

}  // namespace cycleperiod::cli

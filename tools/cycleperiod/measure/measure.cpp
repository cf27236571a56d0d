#include "measure/measure.h"

#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>

namespace cycleperiod::cli {
namespace {

bool IsMark(float v) {
  std::uint32_t bits = 0;
  std::memcpy(&bits, &v, sizeof bits);
  return bits == CYCLEPERIOD_NO_VALUE_BITS;
}

}  // namespace

Measurement Measure(const PriceTable& table, const std::vector<const SeriesInfo*>& wanted,
                    CyclePeriodFunction compute) {
  const std::size_t rows = table.size();
  Measurement m;
  m.place.assign(rows, -1);

  // The measured bars, oldest first, and where each one's row is.
  std::vector<std::size_t> rowOf;
  rowOf.reserve(rows);
  for (std::size_t age = 0; age < rows; ++age) {
    const std::size_t row = table.RowAt(age);
    if (table.IsSkipped(row)) continue;
    m.place[row] = static_cast<int32_t>(rowOf.size());
    rowOf.push_back(row);
  }
  const bool direct = rowOf.size() == rows && !table.newestFirst;
  std::vector<float> high, low;
  if (!direct) {
    for (const std::size_t row : rowOf) {
      high.push_back(table.high[row]);
      low.push_back(table.low[row]);
    }
  }
  const float* h = direct ? table.high.data() : high.data();
  const float* l = direct ? table.low.data() : low.data();

  const auto count = static_cast<int32_t>(rowOf.size());
  std::vector<float> result(rowOf.size());
  for (const SeriesInfo* info : wanted) {
    // Filled with a value the library never leaves in bar 0: if bar 0 does
    // not hold the mark afterwards, the call had no memory to work in.
    std::fill(result.begin(), result.end(), std::numeric_limits<float>::quiet_NaN());
    if (count > 0) compute(h, l, info->selector, count, result.data());
    if (count > 0 && !IsMark(result[0])) {
      throw std::runtime_error("the library could not get the work memory for " +
                               std::to_string(count) + " bars");
    }
    Series s{*info, std::vector<float>(rows, std::numeric_limits<float>::quiet_NaN())};
    for (std::size_t k = 0; k < rowOf.size(); ++k) s.values[rowOf[k]] = result[k];
    m.series.push_back(std::move(s));
  }
  return m;
}

}  // namespace cycleperiod::cli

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
  m.place.resize(rows);
  for (std::size_t row = 0; row < rows; ++row) m.place[row] = static_cast<int32_t>(row);

  const auto count = static_cast<int32_t>(rows);
  for (const SeriesInfo* info : wanted) {
    // Filled with a value the library never leaves in bar 0: if bar 0 does
    // not hold the mark afterwards, the call had no memory to work in.
    Series s{*info, std::vector<float>(rows, std::numeric_limits<float>::quiet_NaN())};
    compute(table.high.data(), table.low.data(), info->selector, count, s.values.data());
    if (rows > 0 && !IsMark(s.values[0])) {
      throw std::runtime_error("the library could not get the work memory for " +
                               std::to_string(rows) + " bars");
    }
    m.series.push_back(std::move(s));
  }
  return m;
}

}  // namespace cycleperiod::cli

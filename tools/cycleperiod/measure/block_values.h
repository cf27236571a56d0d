// The values of a block's rows, as the symbol book measures them and the
// CSV writer writes them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace cycleperiod::cli {

// Each symbol's values are kept together, as one thread writes them (rows
// of symbols on other threads would share the processor's cache lines):
// row r is row position[r] of group group[r].
struct BlockValues {
  std::size_t width = 0;  // series per row
  std::vector<std::uint32_t> group, position;
  // Per group: `width` values per row, and whether the row has values at
  // all (not for warm-up bars and bars left out).
  std::vector<std::vector<float>> values;
  std::vector<std::vector<std::uint8_t>> hasValue;

  // Row r's values, or null when it has none.
  const float* Of(std::size_t r) const {
    const std::uint32_t g = group[r], p = position[r];
    return hasValue[g][p] != 0 ? &values[g][p * width] : nullptr;
  }
};

}  // namespace cycleperiod::cli

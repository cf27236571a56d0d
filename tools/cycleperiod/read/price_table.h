// Reads price bars from CSV text: a header row, then one bar per record.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "read/data_error.h"

namespace cycleperiod::cli {

struct ReadOptions {
  std::string highColumn = "high";
  std::string lowColumn = "low";
  char delimiter = '\0';  // '\0': detected from the header row
};

// The bars in the order of the file.
struct PriceTable {
  std::string timeName;  // header of the time column; empty when there is none
  std::vector<float> high;
  std::vector<float> low;
  // Opens and closes, for candlesticks: empty unless the file has both
  // columns; NaN where a field is not a number.
  std::vector<float> open;
  std::vector<float> close;
  // The time texts of all bars, end to end; bar i spans
  // timeEnds[i - 1] (0 for bar 0) to timeEnds[i].
  std::string timeText;
  std::vector<std::size_t> timeEnds;

  std::size_t size() const { return high.size(); }
  bool hasTime() const { return !timeName.empty(); }
  std::string_view time(std::size_t bar) const {
    const std::size_t begin = bar == 0 ? 0 : timeEnds[bar - 1];
    return std::string_view(timeText).substr(begin, timeEnds[bar] - begin);
  }
};

// Parses `text` (the whole input; `source` names it in messages). Throws
// DataError on anything that is not a table of prices.
PriceTable ReadPrices(std::string_view text, const std::string& source, const ReadOptions& options);

}  // namespace cycleperiod::cli

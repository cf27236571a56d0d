// Reads price bars from CSV text: a header row, then one bar per record.
#pragma once

#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace cycleperiod::cli {

// Bad input data: the message names the line, the column and the text.
struct DataError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct ReadOptions {
  std::string highColumn = "high";
  std::string lowColumn = "low";
  char delimiter = '\0';  // '\0': detected from the header row
};

struct PriceTable {
  std::string dateName;  // header of the date column; empty when there is none
  std::vector<float> high;
  std::vector<float> low;
  // The date texts of all bars, end to end; bar i spans
  // dateEnds[i - 1] (0 for bar 0) to dateEnds[i].
  std::string dateText;
  std::vector<std::size_t> dateEnds;

  std::size_t size() const { return high.size(); }
  bool hasDates() const { return !dateName.empty(); }
  std::string_view date(std::size_t bar) const {
    const std::size_t begin = bar == 0 ? 0 : dateEnds[bar - 1];
    return std::string_view(dateText).substr(begin, dateEnds[bar] - begin);
  }
};

// Parses `text` (the whole input; `source` names it in messages). Throws
// DataError on anything that is not a table of prices.
PriceTable ReadPrices(std::string_view text, const std::string& source, const ReadOptions& options);

// Parses one price: the text must be a whole number or decimal (exponent,
// "inf" and "nan" allowed), rounded correctly to single precision. On
// failure `outOfRange`, if given, tells a number too large or too small.
std::optional<float> ParsePrice(std::string_view text, bool* outOfRange = nullptr);

}  // namespace cycleperiod::cli

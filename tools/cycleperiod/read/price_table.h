// Reads price bars from CSV text: a header row, then one bar per record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "read/bar_rows.h"
#include "read/columns.h"
#include "read/data_error.h"
#include "read/input_file.h"
#include "read/time_stamp.h"

namespace cycleperiod::cli {

// What to do with a bar whose price is empty, nan or infinite.
enum class MissingPolicy {
  Raise,  // an error that names the line and the column
  Skip,   // the bar is left out of the measurement; its row stays
};

struct ReadOptions {
  ColumnChoice columns;
  char delimiter = '\0';      // '\0': detected from the header row
  bool decimalComma = false;  // false: a comma decimal mark is detected
  MissingPolicy missing = MissingPolicy::Raise;
  bool newestFirst = false;  // the file lists its newest bar first
  bool candles = true;       // read opens and closes (for a chart), when there are both
  bool keepColumns = false;  // keep each row's fields as they came, to write them again
  DateOrder dateOrder = DateOrder::Unknown;  // --date-order; Unknown: decided by the column
  std::string timeFormat;                    // --time-format; empty: the usual forms
};

// The bars of one series in the order of the file.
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
  std::vector<TimeKey> keys;  // each row's time as an instant, when it has a time
  // Per row, 1 for a bar left out of the measurement; empty when none is.
  std::vector<std::uint8_t> skipped;
  bool newestFirst = false;
  // --keep-columns: the input's column names, and each row's fields as
  // they came (RowPiece::kept); row i spans keptEnds[i - 1] to keptEnds[i].
  // Empty without it.
  std::vector<std::string> keptColumns;
  std::string keptText;
  std::vector<std::size_t> keptEnds;

  std::size_t size() const { return high.size(); }
  bool hasTime() const { return !timeName.empty(); }
  std::string_view time(std::size_t row) const {
    const std::size_t begin = row == 0 ? 0 : timeEnds[row - 1];
    return std::string_view(timeText).substr(begin, timeEnds[row] - begin);
  }
  std::string_view kept(std::size_t row) const {
    const std::size_t begin = row == 0 ? 0 : keptEnds[row - 1];
    return std::string_view(keptText).substr(begin, keptEnds[row] - begin);
  }
  bool IsSkipped(std::size_t row) const { return !skipped.empty() && skipped[row] != 0; }
  // The row of the bar that is `age` bars younger than the oldest.
  std::size_t RowAt(std::size_t age) const { return newestFirst ? size() - 1 - age : age; }

  // Appends a row read from the input, with its open and close when the
  // input has them (`candles`). Throws DataError past the most bars a table
  // holds (2147483647).
  void Append(const RowPiece& piece, const BarRow& row, bool candles);
};

// Rows `begin` to `end` of texts kept end to end (row i spans ends[i - 1],
// or 0, to ends[i]), in their order or `reversed`, appended to `outText`
// and `outEnds`.
void CopyTexts(const std::string& text, const std::vector<std::size_t>& ends, std::size_t begin,
               std::size_t end, bool reversed, std::string& outText,
               std::vector<std::size_t>& outEnds);

// Parses `text` (the whole input; `source` names it in messages) as one
// series. Throws DataError on anything that is not a table of prices, and
// on time stamps out of order.
PriceTable ReadPrices(std::string_view text, const std::string& source, const ReadOptions& options);
// The same, read from an input.
PriceTable ReadPrices(std::unique_ptr<TextInput> input, const std::string& source,
                      const ReadOptions& options);

}  // namespace cycleperiod::cli

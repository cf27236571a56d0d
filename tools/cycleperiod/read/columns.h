// Which columns of the header hold the prices and the time.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace cycleperiod::cli {

struct ColumnChoice {
  std::string high = "high";
  std::string low = "low";
  std::string time;    // empty: found among the usual names
  std::string symbol;  // empty: no symbol column (one series)
};

struct ColumnLayout {
  std::size_t high = 0;
  std::size_t low = 0;
  std::optional<std::size_t> time;       // the time column, or the date of a pair
  std::optional<std::size_t> timeOfDay;  // the time column of a date + time pair
  std::string timeName;                  // as written in the output's header
  std::optional<std::size_t> symbol;     // the column that names each row's series
  std::string symbolName;                // as written in the output's header
  // Opens and closes, for the chart's candlesticks: both, or neither.
  std::optional<std::size_t> open, close;
};

// Finds the columns by name: prices in any case; the time column among the
// usual spellings (case and separators ignored: Date, time, Date/Time,
// TIMESTAMP, <DATE>...), anywhere in the header, and a separate date and
// time of day joined; the symbol column by name, in any case; the open and
// close columns by those names, when both are there. Throws DataError naming what is
// missing or ambiguous; `delimiter` is the one the header was split by, for the hint given when the
// header came out as a single column.
ColumnLayout FindColumns(const std::vector<std::string>& header, const ColumnChoice& choice,
                         const std::string& source, char delimiter);

}  // namespace cycleperiod::cli

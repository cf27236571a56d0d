// Which columns of the header hold the prices and the time.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cycleperiod::cli {

struct ColumnChoice {
  std::string high;    // empty: found among the usual names (column_names.h)
  std::string low;     // empty: found among the usual names
  std::string time;    // empty: found among the usual names
  std::string symbol;  // empty: no symbol column (one series)
  // --columns: the names of the columns of a file without a header line,
  // by position; empty: the first line is the header.
  std::vector<std::string> names;
};

// A column's name as names are compared: letters and digits only, in lower
// case, accents dropped ("<DATE>" is "date", "Máximo" is "maximo").
std::string ColumnKey(std::string_view name);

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

// Finds the columns by name: those the options name, as written or by their
// key; the others among the usual names (column_names.h), by key, the first
// in the table's order that the header has; a separate date and time of day
// joined; the open and close columns by those names, when both are there.
// Throws DataError naming what is missing or ambiguous and the option that
// names it; `delimiter` is the one the header was split by, for the hint
// given when the header came out as a single column. A first line of
// numbers and stamps is refused as no header, naming --columns.
ColumnLayout FindColumns(const std::vector<std::string>& header, const ColumnChoice& choice,
                         const std::string& source, char delimiter);

}  // namespace cycleperiod::cli

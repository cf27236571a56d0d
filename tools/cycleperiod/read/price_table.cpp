#include "read/price_table.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

#include "read/price_text.h"
#include "read/records.h"

namespace cycleperiod::cli {
namespace {

std::string_view Trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string ListColumns(const std::vector<std::string>& header) {
  std::string list;
  for (const std::string& name : header) list += (list.empty() ? "" : ", ") + name;
  return list;
}

std::size_t FindColumn(const std::vector<std::string>& header, const std::string& wanted,
                       const std::string& source) {
  const std::string key = Lower(Trim(wanted));
  for (std::size_t i = 0; i < header.size(); ++i) {
    if (Lower(Trim(header[i])) == key) return i;
  }
  throw DataError(source + ": no column named '" + wanted +
                  "'; columns found: " + ListColumns(header));
}

// The column of that name, if there is one.
std::optional<std::size_t> FindOptional(const std::vector<std::string>& header,
                                        const std::string& wanted) {
  for (std::size_t i = 0; i < header.size(); ++i) {
    if (Lower(Trim(header[i])) == wanted) return i;
  }
  return std::nullopt;
}

bool IsTimeName(const std::string& name) {
  const std::string key = Lower(Trim(name));
  return key == "date" || key == "time" || key == "datetime" || key == "timestamp";
}

}  // namespace

PriceTable ReadPrices(std::string_view text, const std::string& source,
                      const ReadOptions& options) {
  // A byte-order mark is not part of the first column's name.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  RecordReader reader(text, options.delimiter != '\0' ? options.delimiter : DetectDelimiter(text),
                      source);

  std::vector<std::string_view> fields;
  if (!reader.Next(fields)) throw DataError(source + ": the input is empty");
  const std::vector<std::string> header(fields.begin(), fields.end());
  reader.SetColumnNames(header);
  const std::size_t highAt = FindColumn(header, options.highColumn, source);
  const std::size_t lowAt = FindColumn(header, options.lowColumn, source);

  PriceTable table;
  // Opens and closes only serve the chart: a field that is not a number
  // leaves a bar without a candlestick, and the run goes on.
  const std::optional<std::size_t> openAt = FindOptional(header, "open");
  const std::optional<std::size_t> closeAt = FindOptional(header, "close");
  const bool candles = openAt && closeAt;
  const auto lines = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
  table.high.reserve(lines);
  table.low.reserve(lines);
  if (IsTimeName(header[0]) && highAt != 0 && lowAt != 0) table.timeName = Trim(header[0]);

  while (reader.Next(fields)) {
    const std::string where = source + " line " + std::to_string(reader.line());
    if (fields.size() != header.size()) {
      throw DataError(where + ": " + std::to_string(fields.size()) +
                      " fields where the header has " + std::to_string(header.size()));
    }
    const auto price = [&](std::size_t at) {
      bool outOfRange = false;
      const std::optional<float> value = ParsePrice(fields[at], &outOfRange);
      if (!value) {
        throw DataError(where + ", column '" + header[at] + "': " + Quoted(fields[at]) + " is " +
                        (outOfRange ? "outside the single-precision range" : "not a number"));
      }
      return *value;
    };
    table.high.push_back(price(highAt));
    table.low.push_back(price(lowAt));
    if (candles) {
      table.open.push_back(ParsePrice(fields[*openAt]).value_or(std::nanf("")));
      table.close.push_back(ParsePrice(fields[*closeAt]).value_or(std::nanf("")));
    }
    if (table.hasTime()) {
      table.timeText += Trim(fields[0]);
      table.timeEnds.push_back(table.timeText.size());
    }
    if (table.size() > static_cast<std::size_t>(std::numeric_limits<int32_t>::max())) {
      throw DataError(source + ": more bars than the library takes in one call (2147483647)");
    }
  }
  if (table.size() == 0) throw DataError(source + ": no price bars after the header row");
  return table;
}

}  // namespace cycleperiod::cli

/*
 * Writes a price table and its measured series as CSV: a header row (the date column when the
 * table has one, then high, low and each series' name), then one record per bar. Rows collect in a
 * string that goes to the stream each time it passes 1 MiB.
 */
#include "csv_writer.h"

#include <charconv>
#include <cmath>
#include <string_view>

namespace cycleperiod::cli {
namespace {

void AppendField(std::string& out, std::string_view text) {
  // Only text holding a comma, quote or line end is quoted, with each quote doubled.
  if (text.find_first_of(",\"\r\n") == std::string_view::npos) {
    out += text;
    return;
  }
  out += '"';
  for (char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

}  // namespace

void AppendFloat(std::string& out, float value) {
  // Every NaN is written as "nan", whatever its sign bit.
  if (std::isnan(value)) {
    out += "nan";
    return;
  }
  char buffer[32];
  // The shortest text that reads back to the same float.
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, result.ptr);
}

bool WriteCsv(std::FILE* stream, const PriceTable& table, const std::vector<Series>& series) {
  std::string out;
  constexpr std::size_t flushAt = 1 << 20;
  const auto flush = [&] {
    const bool ok = std::fwrite(out.data(), 1, out.size(), stream) == out.size();
    out.clear();
    return ok;
  };

  if (table.hasDates()) {
    AppendField(out, table.dateName);
    out += ',';
  }
  out += "high,low";
  for (const Series& s : series) (out += ',') += s.info.name;
  out += '\n';

  for (std::size_t bar = 0; bar < table.size(); ++bar) {
    if (table.hasDates()) {
      AppendField(out, table.date(bar));
      out += ',';
    }
    AppendFloat(out, table.high[bar]);
    out += ',';
    AppendFloat(out, table.low[bar]);
    for (const Series& s : series) {
      out += ',';
      // A bar without a value leaves its field empty.
      if (!IsNoValue(s.values[bar])) AppendFloat(out, s.values[bar]);
    }
    out += '\n';
    if (out.size() >= flushAt && !flush()) return false;
  }
  // False when any write or the final flush fails; the stream stays open.
  return flush() && std::fflush(stream) == 0;
}

}  // namespace cycleperiod::cli

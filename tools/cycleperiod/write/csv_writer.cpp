#include "write/csv_writer.h"

#include <charconv>
#include <cmath>
#include <string_view>

namespace cycleperiod::cli {
namespace {

void AppendField(std::string& out, std::string_view text) {
  if (text.find_first_of(",\"\r\n") == std::string_view::npos) {
    out += text;
    return;
  }
  out += '"';
  for (const char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

}  // namespace

void AppendFloat(std::string& out, float value) {
  if (std::isnan(value)) {
    out += "nan";
    return;
  }
  char buffer[32];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, result.ptr);
}

void WriteCsv(ByteSink& sink, const PriceTable& table, const Measurement& measurement) {
  std::string out;
  if (table.hasTime()) {
    AppendField(out, table.timeName);
    out += ',';
  }
  out += "high,low";
  for (const Series& s : measurement.series) (out += ',') += s.info.name;
  out += '\n';

  for (std::size_t row = 0; row < table.size(); ++row) {
    if (table.hasTime()) {
      AppendField(out, table.time(row));
      out += ',';
    }
    // A skipped bar's missing price is an empty field.
    const bool skipped = table.IsSkipped(row);
    if (!skipped || std::isfinite(table.high[row])) AppendFloat(out, table.high[row]);
    out += ',';
    if (!skipped || std::isfinite(table.low[row])) AppendFloat(out, table.low[row]);
    const bool hasValue = measurement.HasValue(row);
    for (const Series& s : measurement.series) {
      out += ',';
      if (hasValue) AppendFloat(out, s.values[row]);
    }
    out += '\n';
    if (out.size() >= (1U << 16)) {
      sink.Write(out);
      out.clear();
    }
  }
  sink.Write(out);
}

}  // namespace cycleperiod::cli

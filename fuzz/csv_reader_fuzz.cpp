// Fuzz target for the command-line host's reading, and what follows it:
// any bytes give a table or a DataError, never a crash or a hang; a table
// is measured, written and drawn without either. The first byte chooses
// the reading options. Records read by the quick path for plain ones are
// those of the byte-by-byte path, the text whole or in two pieces.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "draw/chart_model.h"
#include "draw/svg_renderer.h"
#include "measure/measure.h"
#include "read/price_table.h"
#include "read/records.h"
#include "read/time_stamp.h"
#include "write/csv_writer.h"

namespace cli = cycleperiod::cli;

namespace {

// The records of `text`, cut in two pieces at `cut`, each on its line, and
// the error that stops them.
std::string Records(std::string_view text, std::size_t cut, bool byteByByte) {
  cli::RecordReader reader(text.substr(0, cut), cli::DetectDelimiter(text), "input",
                           cut == text.size());
  if (byteByByte) reader.ReadByteByByte();
  std::string out;
  std::vector<std::string_view> fields;
  try {
    for (int piece = 0; piece < 2; ++piece) {
      while (reader.Next(fields)) {
        out += std::to_string(reader.line()) + ":";
        for (const std::string_view field : fields) (out += field) += '|';
        out += '\n';
      }
      if (!reader.NeedsMore()) break;
      out += "more from " + std::to_string(reader.Consumed()) + "\n";
      reader.Continue(text.substr(reader.Consumed()), true);
    }
  } catch (const cli::DataError& e) {
    out += e.what();
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  for (const std::size_t cut : {size, size / 2}) {
    if (Records(text, cut, false) != Records(text, cut, true)) __builtin_trap();
  }
  cli::ReadOptions options;
  const unsigned choice = size > 0 ? data[0] : 0;
  if (choice % 4 == 1) options.delimiter = ';';
  if (choice & 4U) options.decimalComma = true;
  if (choice & 8U) options.missing = cli::MissingPolicy::Skip;
  if (choice & 16U) options.newestFirst = true;
  if (choice & 32U) options.columns.time = "when";
  if (choice & 64U) options.dateOrder = cli::DateOrder::Dmy;
  if (choice & 128U) options.timeFormat = "%d.%m.%Y %H:%M";
  // The file's last byte chooses the options of its columns.
  const unsigned columns = size > 1 ? data[size - 1] : 0;
  if (columns & 1U) options.keepColumns = true;
  if (columns & 2U) options.columns.names = {"date", "high", "low"};
  // Any text as a time stamp: an instant or none, in either date order.
  for (const cli::DateOrder order : {cli::DateOrder::Unknown, cli::DateOrder::Mdy}) {
    cli::StampForm form;
    form.order = order;
    (void)cli::ParseTimeStamp(text.substr(0, 80), form);
  }
  try {
    const cli::PriceTable table = cli::ReadPrices(text, "input", options);
    if (table.size() == 0 || table.high.size() != table.low.size()) __builtin_trap();
    // Every row of a table with time has read as an instant.
    if (table.hasTime() &&
        (table.timeEnds.size() != table.size() || table.keys.size() != table.size()))
      __builtin_trap();
    if (!table.skipped.empty() && table.skipped.size() != table.size()) __builtin_trap();
    if (options.keepColumns && table.keptEnds.size() != table.size()) __builtin_trap();
    const cli::Measurement m = cli::Measure(table, {&cli::AllSeries[0], &cli::AllSeries[7]});
    cli::StringSink csv;
    cli::WriteCsv(csv, table, m);
    const cli::ChartModel chart = cli::BuildChart(table, m, std::string(text.substr(0, 40)));
    // Finite ranges and values give finite coordinates.
    for (const cli::Panel& panel : chart.panels) {
      if (!std::isfinite(panel.lo) || !std::isfinite(panel.hi) || !(panel.lo < panel.hi))
        __builtin_trap();
      for (const cli::Line& line : panel.lines) {
        for (const cli::Column& column : line.columns) {
          if (column.drawn() && !std::isfinite(panel.Y(column.min) + panel.Y(column.max)))
            __builtin_trap();
        }
      }
    }
    (void)cli::RenderSvg(chart);
  } catch (const cli::DataError&) {
  }
  return 0;
}

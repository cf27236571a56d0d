/*
 * Turns each record into a BarRow appended to a RowPiece. Parse pulls records from a RecordReader,
 * and Row checks the field count, reads the prices, copies the time and symbol text into the
 * piece's text, and reads the time into a key. Prices of the usual shape take ReadUsualPrice once
 * the decimal mark is settled; others take Price, which may settle the mark. The first time stamp
 * settles the stamp form, so rows must be read in order until both are settled. A DataError ends
 * the piece and is recorded in it.
 */
#include "read/row_parser.h"

#include <cctype>
#include <cmath>
#include <limits>
#include <optional>

#include "read/data_error.h"
#include "read/trim.h"

namespace cycleperiod::cli {
namespace {

// An open or a close, which only the chart's candlesticks use: NaN when the
// field is not a number (that bar gets no candlestick; the run goes on).
float CandlePrice(std::string_view field) {
  // The dot mark is tried first, then the comma, whatever mark the file's high and low settled on.
  const std::string_view text = Trim(field);
  if (const std::optional<float> v = ParseTrimmedPrice(text)) return *v;
  return ParseTrimmedPrice(text, nullptr, DecimalMark::Comma)
      .value_or(std::numeric_limits<float>::quiet_NaN());
}

}  // namespace

// A comma delimiter settles the mark as a dot at once; without a time column the times count as
// settled, and candlesticks need an open column.
RowParser::RowParser(const InputLayout& layout, const ReadOptions& options)
    : layout_(&layout),
      missing_(options.missing),
      mark_(options.decimalComma ? DecimalMark::Comma : DecimalMark::Dot),
      settled_(options.decimalComma || layout.delimiter == ','),
      candles_(options.candles && layout.columns.open),
      timesSettled_(!layout.columns.time),
      times_(StampForm{options.dateOrder, StampForm::Digits::Unknown, 0, options.timeFormat}) {}

void RowParser::Parse(RecordReader& records, RowPiece& piece, std::size_t bytes) {
  // About one row per 24 bytes, and their times and symbols.
  piece.rows.reserve(piece.rows.size() + bytes / 24);
  piece.text.reserve(piece.text.size() + bytes / 2);
  try {
    while (records.Next(fields_)) Row(fields_, records.line(), piece);
  } catch (const DataError& e) {
    piece.error = RowError{records.line(), e.what()};
  }
}

std::string RowParser::Where(std::size_t line, std::string_view symbol) const {
  std::string where = layout_->source + " line " + std::to_string(line);
  if (layout_->columns.symbol) where += ", symbol " + Quoted(symbol);
  return where;
}

void RowParser::Row(const std::vector<std::string_view>& fields, std::size_t line,
                    RowPiece& piece) {
  const ColumnLayout& columns = layout_->columns;
  const std::size_t width = layout_->header.size();
  // Each record must have exactly as many fields as the header or the --columns names.
  if (fields.size() != width) {
    throw DataError(layout_->source + " line " + std::to_string(line) + ": " +
                    std::to_string(fields.size()) + " fields where " +
                    (layout_->named ? "--columns names " : "the header has ") +
                    std::to_string(width));
  }
  BarRow row;
  row.line = line;
  std::string_view symbol;
  if (columns.symbol) {
    symbol = Trim(fields[*columns.symbol]);
    if (symbol.empty()) {
      throw DataError(layout_->source + " line " + std::to_string(line) + ", column " +
                      Quoted(layout_->header[*columns.symbol]) +
                      ": the symbol is empty (--by names the symbol column)");
    }
  }
  // A price of the usual shape read here; any other apart.
  const auto price = [&](std::size_t column) {
    const std::string_view text = Trim(fields[column]);
    // Until the mark is settled, every price goes to Price, so the first one with a mark can
    // settle it.
    if (float value = 0; settled_ && ReadUsualPrice(text, mark_, value)) return value;
    return Price(text, column, line, symbol, row.missing);
  };
  row.high = price(columns.high);
  row.low = price(columns.low);
  if (candles_) {
    row.open = CandlePrice(fields[*columns.open]);
    row.close = CandlePrice(fields[*columns.close]);
  }
  std::string& text = piece.text;
  if (columns.time) {
    // An offset and size are kept rather than a view, since appending later text may move
    // piece.text.
    row.timeAt = text.size();
    text += Trim(fields[*columns.time]);
    // A separate time-of-day column is joined to the date with one space before reading.
    if (columns.timeOfDay) (text += ' ') += Trim(fields[*columns.timeOfDay]);
    row.timeSize = text.size() - row.timeAt;
    const std::string_view time = std::string_view(text).substr(row.timeAt, row.timeSize);
    if (!timesSettled_) SettleTimes(time);
    TimeKey key;
    const StampRead read = times_.Read(time, key);
    if (read != StampRead::Read) Unreadable(time, read, line, symbol);
    row.key = key;
    // Cleared only after a stamp reads, since Unreadable throws; its column hints are given only
    // for the first stamp.
    firstTime_ = false;
  }
  if (columns.symbol) {
    row.symbolAt = text.size();
    row.symbolSize = symbol.size();
    row.symbolHash = SymbolHash(symbol);
    text += symbol;
  }
  if (layout_->keepColumns) {
    for (std::size_t i = 0; i < fields.size(); ++i) {
      if (i > 0) piece.kept += ',';
      // The kept row is written again as comma-separated CSV, whatever the input's delimiter;
      // keptEnds records where each row ends in piece.kept.
      AppendCsvField(piece.kept, fields[i]);
    }
    piece.keptEnds.push_back(piece.kept.size());
  }
  piece.rows.push_back(row);
}

void RowParser::Unreadable(std::string_view time, StampRead read, std::size_t line,
                           std::string_view symbol) const {
  const std::string where = Where(line, symbol) + ", column " + Quoted(layout_->columns.timeName);
  if (read == StampRead::DayOrMonth) {
    throw DataError(where + ": " + Quoted(time) + " could be day first or month first, and " +
                    (follow_ ? "a followed input is not looked at ahead"
                             : "the dates before it do not say which") +
                    ": --date-order dmy or --date-order mdy says which");
  }
  const std::string& format = times_.form().format;
  std::string what = time.empty() ? std::string("the time stamp is empty")
                     : format.empty()
                         ? Quoted(time) + " is not a time stamp of a known form"
                         : Quoted(time) + " does not read by --time-format " + Quoted(format);
  std::string hint = format.empty() ? "; --time-format FORMAT reads other forms (such as "
                                      "--time-format \"%d.%m.%Y %H:%M\")"
                                    : "";
  if (firstTime_ && layout_->columns.timeOfDay) {
    // A date column that holds whole stamps already, beside a time column.
    hint += "; --time-column NAME reads one of the two columns alone";
  }
  if (firstTime_) hint += "; --time-column none measures the rows in file order, without time";
  throw DataError(where + ": " + what + hint);
}

// A price other than one of the usual shape read, trimmed: a rarer shape,
// the first with a decimal mark, a missing price or a bad one. NaN or
// infinity for a missing one under --missing skip (then `missing` is set).
float RowParser::Price(std::string_view text, std::size_t column, std::size_t line,
                       std::string_view symbol, bool& missing) {
  bool overflow = false;
  // Not settled, the last mark of the first price with one settles it: a
  // comma in 63,5 and 1.803,10; a dot in 63.5 and 1,803.10.
  const std::size_t comma = text.rfind(','), dot = text.rfind('.');
  // Only a comma that comes after every dot settles a comma mark: "1.803,10" settles a comma,
  // while "1,803.10" keeps the dot.
  if (!settled_ && comma != text.npos && (dot == text.npos || comma > dot)) {
    settled_ = true;
    mark_ = DecimalMark::Comma;
  }
  std::optional<float> value = ParseTrimmedPrice(text, &overflow, mark_);
  if (value && settled_ && std::isfinite(*value)) return *value;
  // A readable price with a dot, such as 63.5, settles the dot; one with no mark, such as 63,
  // leaves the mark open.
  if (value && !settled_ && text.find('.') != text.npos) settled_ = true;
  const std::string& name = layout_->header[column];
  // An empty field, and inf, nan or an overflow read as infinity, count as a missing price.
  if (text.empty() || (value && !std::isfinite(*value))) {
    if (missing_ == MissingPolicy::Raise) {
      const std::string what = text.empty() ? std::string("the price is empty")
                               : overflow
                                   ? Quoted(text) + " is beyond single precision, an infinite price"
                                   : Quoted(text) + " is not a price";
      throw DataError(Where(line, symbol) + ", column " + Quoted(name) + ": " + what +
                      "; --missing skip leaves such bars out of the measurement");
    }
    missing = true;
    // NaN for an empty field, otherwise the infinity or NaN read, which callers see with `missing`
    // set.
    return value.value_or(std::numeric_limits<float>::quiet_NaN());
  }
  if (!value) {
    std::string reason = "not a number";
    const bool marks = comma != text.npos || dot != text.npos;
    if (mark_ == DecimalMark::Comma && marks) {
      reason +=
          ": the decimal mark is a comma (--decimal-comma, or found in the file), and dots "
          "separate thousands only in groups of three (1.803,10)";
    } else if (comma != text.npos || (dot != text.npos && text.find('.') != dot)) {
      reason +=
          ": the decimal mark is a dot, and commas separate thousands only in groups of three "
          "(1,803.10); --decimal-comma reads a comma as the decimal mark and dots between "
          "thousands";
    } else if (layout_->named && line == 1) {
      reason +=
          ": with --columns the first line is a row (leave --columns out for a file with a "
          "header line)";
    } else {
      reason += " (--" + std::string(column == layout_->columns.high ? "high" : "low") +
                "-column names another column)";
    }
    throw DataError(Where(line, symbol) + ", column " + Quoted(name) + ": " + Quoted(text) +
                    " is " + reason);
  }
  return *value;
}

}  // namespace cycleperiod::cli

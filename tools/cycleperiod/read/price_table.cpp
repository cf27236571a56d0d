#include "read/price_table.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>
#include <optional>

#include "read/encoding.h"
#include "read/price_text.h"
#include "read/records.h"
#include "read/time_stamp.h"

namespace cycleperiod::cli {
namespace {

std::string_view Trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

// Reads price fields, settling the decimal mark on the way: a comma when
// the delimiter is not one and the prices hold commas and no dots.
class PriceReader {
 public:
  PriceReader(const ReadOptions& options, char delimiter)
      : mark_(options.decimalComma ? DecimalMark::Comma : DecimalMark::Dot),
        settled_(options.decimalComma || delimiter == ','),
        missing_(options.missing) {}

  // The price, or NaN/infinity for a missing one under --missing skip (then
  // `missing` is set). Throws DataError naming `where` and the column.
  float Read(std::string_view field, const std::string& where, const std::string& column,
             bool& missing) {
    const std::string_view text = Trim(field);
    bool outOfRange = false;
    std::optional<float> value = ParsePrice(text, &outOfRange, mark_);
    if (!value && !settled_ && mark_ == DecimalMark::Dot && text.find(',') != text.npos &&
        text.find('.') == text.npos) {
      settled_ = true;
      mark_ = DecimalMark::Comma;
      value = ParsePrice(text, &outOfRange, mark_);
    }
    if (value && !settled_ && text.find('.') != text.npos) settled_ = true;
    if (text.empty() || (value && !std::isfinite(*value))) {
      if (missing_ == MissingPolicy::Raise) {
        throw DataError(
            where + ", column " + Quoted(column) + ": " +
            (text.empty() ? std::string("the price is empty") : Quoted(text) + " is not a price") +
            "; --missing skip leaves such bars out of the measurement");
      }
      missing = true;
      return value.value_or(std::numeric_limits<float>::quiet_NaN());
    }
    if (!value) {
      std::string reason = outOfRange ? "outside the single-precision range" : "not a number";
      if (mark_ == DecimalMark::Comma) reason += " (the decimal mark is a comma)";
      throw DataError(where + ", column " + Quoted(column) + ": " + Quoted(text) + " is " + reason);
    }
    return *value;
  }

 private:
  DecimalMark mark_;
  bool settled_;
  MissingPolicy missing_;
};

// Checks that the time stamps run one way: oldest first, or newest first
// with --newest-first. Texts that are no time stamp are not compared.
class OrderCheck {
 public:
  OrderCheck(std::string source, bool newestFirst)
      : source_(std::move(source)), newestFirst_(newestFirst) {}

  void Next(std::string_view text, std::size_t line) {
    const std::optional<TimeKey> key = ParseTimeStamp(text);
    if (!key) return;
    if (previous_ && !(*key == *previous_)) {
      const bool backwards = newestFirst_ ? *previous_ < *key : *key < *previous_;
      if (backwards) Refuse(text, line);
      stepped_ = true;
    }
    previous_ = key;
    previousText_ = text;
    previousLine_ = line;
  }

 private:
  [[noreturn]] void Refuse(std::string_view text, std::size_t line) const {
    const std::string pair = Quoted(previousText_) + " on line " + std::to_string(previousLine_) +
                             ", then " + Quoted(text) + " on line " + std::to_string(line);
    if (stepped_) {
      throw DataError(source_ + ": the time stamps are out of order: " + pair);
    }
    if (newestFirst_) {
      throw DataError(source_ + ": the time stamps increase (" + pair +
                      "), so the file is oldest first: leave out --newest-first");
    }
    throw DataError(source_ + ": the time stamps decrease (" + pair +
                    "), so the file is newest first: --newest-first measures it oldest first");
  }

  std::string source_;
  bool newestFirst_;
  bool stepped_ = false;  // two different time stamps seen in the right order
  std::optional<TimeKey> previous_;
  std::string previousText_;
  std::size_t previousLine_ = 0;
};

// The column of that name in any case, if there is one.
std::optional<std::size_t> FindOptional(const std::vector<std::string>& header,
                                        std::string_view wanted) {
  for (std::size_t i = 0; i < header.size(); ++i) {
    const std::string_view name = Trim(header[i]);
    if (name.size() == wanted.size() &&
        std::equal(name.begin(), name.end(), wanted.begin(), [](char a, char b) {
          return std::tolower(static_cast<unsigned char>(a)) == b;
        })) {
      return i;
    }
  }
  return std::nullopt;
}

// An open or a close, which only the chart's candlesticks use: NaN when the
// field is not a number (that bar gets no candlestick; the run goes on).
float CandlePrice(std::string_view field) {
  const std::string_view text = Trim(field);
  if (const std::optional<float> v = ParsePrice(text)) return *v;
  return ParsePrice(text, nullptr, DecimalMark::Comma)
      .value_or(std::numeric_limits<float>::quiet_NaN());
}

}  // namespace

PriceTable ReadPrices(std::string_view input, const std::string& source,
                      const ReadOptions& options) {
  std::string converted;
  const std::string_view text = AsUtf8(input, converted);
  const char delimiter = options.delimiter != '\0' ? options.delimiter : DetectDelimiter(text);
  RecordReader reader(text, delimiter, source);

  std::vector<std::string_view> fields;
  if (!reader.Next(fields)) throw DataError(source + ": the input is empty");
  const std::vector<std::string> header(fields.begin(), fields.end());
  reader.SetColumnNames(header);
  const ColumnLayout columns = FindColumns(header, options.columns, source, delimiter);

  PriceTable table;
  table.newestFirst = options.newestFirst;
  table.timeName = columns.timeName;
  const auto lines = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
  table.high.reserve(lines);
  table.low.reserve(lines);
  const std::optional<std::size_t> openAt = FindOptional(header, "open");
  const std::optional<std::size_t> closeAt = FindOptional(header, "close");
  PriceReader prices(options, delimiter);
  OrderCheck order(source, options.newestFirst);
  bool anySkipped = false;

  while (reader.Next(fields)) {
    const std::string where = source + " line " + std::to_string(reader.line());
    if (fields.size() != header.size()) {
      throw DataError(where + ": " + std::to_string(fields.size()) +
                      " fields where the header has " + std::to_string(header.size()));
    }
    bool missing = false;
    table.high.push_back(prices.Read(fields[columns.high], where, header[columns.high], missing));
    table.low.push_back(prices.Read(fields[columns.low], where, header[columns.low], missing));
    if (openAt && closeAt) {
      table.open.push_back(CandlePrice(fields[*openAt]));
      table.close.push_back(CandlePrice(fields[*closeAt]));
    }
    if (missing && !anySkipped) {
      anySkipped = true;
      table.skipped.assign(table.size() - 1, 0);
    }
    if (anySkipped) table.skipped.push_back(missing ? 1 : 0);
    if (columns.time) {
      table.timeText += Trim(fields[*columns.time]);
      if (columns.timeOfDay) (table.timeText += ' ') += Trim(fields[*columns.timeOfDay]);
      table.timeEnds.push_back(table.timeText.size());
      order.Next(table.time(table.size() - 1), reader.line());
    }
    if (table.size() > static_cast<std::size_t>(std::numeric_limits<int32_t>::max())) {
      throw DataError(source + ": more bars than the library takes in one call (2147483647)");
    }
  }
  if (table.size() == 0) throw DataError(source + ": no price bars after the header row");
  return table;
}

}  // namespace cycleperiod::cli

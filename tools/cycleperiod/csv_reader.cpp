#include "csv_reader.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <deque>
#include <limits>

namespace cycleperiod::cli {
namespace {

// Splits CSV records field by field: quoted fields may hold delimiters,
// doubled quotes and line ends; CRLF and LF both end a record. Fields are
// views into the text, except quoted fields with doubled quotes, which are
// kept until the next record.
class RecordReader {
 public:
  RecordReader(std::string_view text, char delimiter) : text_(text), delimiter_(delimiter) {}

  // Reads the next record into `fields`; false at the end of the text.
  // Blank lines are skipped.
  bool Next(std::vector<std::string_view>& fields) {
    while (pos_ < text_.size() && (text_[pos_] == '\n' || text_[pos_] == '\r')) {
      if (text_[pos_] == '\n') ++line_;
      ++pos_;
    }
    if (pos_ >= text_.size()) return false;
    recordLine_ = line_;
    fields.clear();
    unescaped_.clear();
    for (;;) {
      fields.push_back(ReadField());
      if (pos_ >= text_.size()) return true;
      const char c = text_[pos_++];
      if (c == delimiter_) continue;
      if (c == '\r' && pos_ < text_.size() && text_[pos_] == '\n') ++pos_;
      ++line_;
      return true;
    }
  }

  // The line on which the last record began, counted from 1.
  std::size_t line() const { return recordLine_; }

 private:
  bool AtFieldEnd(std::size_t at) const {
    return at >= text_.size() || text_[at] == delimiter_ || text_[at] == '\n' || text_[at] == '\r';
  }

  std::string_view ReadField() {
    std::size_t start = pos_;
    while (start < text_.size() && text_[start] == ' ') ++start;
    if (start >= text_.size() || text_[start] != '"') {
      while (!AtFieldEnd(pos_)) ++pos_;
      return text_.substr(start, pos_ - start);
    }
    // A quoted field: up to the closing quote, with "" standing for ".
    std::string field;
    bool copied = false;
    std::size_t from = ++start;
    for (pos_ = start;; ++pos_) {
      if (pos_ >= text_.size()) {
        throw DataError("line " + std::to_string(recordLine_) + ": a quoted field is not closed");
      }
      if (text_[pos_] == '\n') ++line_;
      if (text_[pos_] != '"') continue;
      if (pos_ + 1 < text_.size() && text_[pos_ + 1] == '"') {
        field.append(text_.substr(from, pos_ + 1 - from));
        copied = true;
        from = ++pos_ + 1;
        continue;
      }
      break;
    }
    const std::string_view tail = text_.substr(from, pos_ - from);
    // Anything between the closing quote and the delimiter is ignored.
    while (!AtFieldEnd(++pos_)) {
    }
    if (!copied) return tail;
    unescaped_.push_back(field.append(tail));
    return unescaped_.back();
  }

  std::string_view text_;
  char delimiter_;
  std::size_t pos_ = 0;
  std::size_t line_ = 1;
  std::size_t recordLine_ = 1;
  std::deque<std::string> unescaped_;  // a deque keeps its strings in place
};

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

// The delimiter of the header row: the most frequent of comma, semicolon
// and tab outside quotes; a comma when there is none.
char DetectDelimiter(std::string_view text) {
  std::size_t comma = 0, semicolon = 0, tab = 0;
  bool quoted = false;
  for (char c : text) {
    if (c == '"') quoted = !quoted;
    if (quoted) continue;
    if (c == '\n') break;
    comma += c == ',';
    semicolon += c == ';';
    tab += c == '\t';
  }
  if (tab > comma && tab >= semicolon) return '\t';
  if (semicolon > comma) return ';';
  return ',';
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

bool IsDateName(const std::string& name) {
  const std::string key = Lower(Trim(name));
  return key == "date" || key == "time" || key == "datetime" || key == "timestamp";
}

}  // namespace

std::optional<float> ParsePrice(std::string_view text, bool* outOfRange) {
  text = Trim(text);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  float value = 0.0F;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (end != text.data() + text.size()) return std::nullopt;
  if (outOfRange != nullptr) *outOfRange = error == std::errc::result_out_of_range;
  if (error != std::errc()) return std::nullopt;
  return value;
}

PriceTable ReadPrices(std::string_view text, const std::string& source,
                      const ReadOptions& options) {
  // A byte-order mark is not part of the first column's name.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  RecordReader reader(text, options.delimiter != '\0' ? options.delimiter : DetectDelimiter(text));

  std::vector<std::string_view> fields;
  if (!reader.Next(fields)) throw DataError(source + ": the input is empty");
  const std::vector<std::string> header(fields.begin(), fields.end());
  const std::size_t highAt = FindColumn(header, options.highColumn, source);
  const std::size_t lowAt = FindColumn(header, options.lowColumn, source);

  PriceTable table;
  const auto lines = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
  table.high.reserve(lines);
  table.low.reserve(lines);
  if (IsDateName(header[0]) && highAt != 0 && lowAt != 0) table.dateName = Trim(header[0]);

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
        throw DataError(where + ", column '" + header[at] + "': '" + std::string(fields[at]) +
                        "' is " +
                        (outOfRange ? "outside the single-precision range" : "not a number"));
      }
      return *value;
    };
    table.high.push_back(price(highAt));
    table.low.push_back(price(lowAt));
    if (table.hasDates()) {
      table.dateText += Trim(fields[0]);
      table.dateEnds.push_back(table.dateText.size());
    }
    if (table.size() > static_cast<std::size_t>(std::numeric_limits<int32_t>::max())) {
      throw DataError(source + ": more bars than the library takes in one call (2147483647)");
    }
  }
  if (table.size() == 0) throw DataError(source + ": no price bars after the header row");
  return table;
}

}  // namespace cycleperiod::cli

// Splits CSV text into records of fields.
#pragma once

#include <cstddef>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

namespace cycleperiod::cli {

// Reads records field by field: quoted fields may hold delimiters, doubled
// quotes and line ends; CRLF, LF and a lone CR each end a line. Fields are
// views into the text, except quoted fields with doubled quotes, which are
// kept until the next record. Blank lines are skipped.
class RecordReader {
 public:
  // `source` names the text in messages.
  RecordReader(std::string_view text, char delimiter, std::string source);

  // Names the columns for messages about later records.
  void SetColumnNames(std::vector<std::string> names) { names_ = std::move(names); }

  // Reads the next record into `fields`; false at the end of the text.
  // Throws DataError on a quoted field that is not closed or that has text
  // after its closing quote.
  bool Next(std::vector<std::string_view>& fields);

  // The line on which the last record began, counted from 1.
  std::size_t line() const { return recordLine_; }

 private:
  bool AtFieldEnd(std::size_t at) const;
  std::size_t SkipLineEnd(std::size_t at) const;  // the position after a line end at `at`
  std::string_view ReadField(std::size_t index);
  std::string ColumnName(std::size_t index) const;

  std::string_view text_;
  char delimiter_;
  std::string source_;
  std::vector<std::string> names_;
  std::size_t pos_ = 0;
  std::size_t line_ = 1;
  std::size_t recordLine_ = 1;
  std::deque<std::string> unescaped_;  // a deque keeps its strings in place
};

// The delimiter of the header row: the most frequent of comma, semicolon
// and tab outside quotes; a comma when there is none.
char DetectDelimiter(std::string_view text);

}  // namespace cycleperiod::cli

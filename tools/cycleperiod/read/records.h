// Splits CSV text into records of fields.
#pragma once

#include <array>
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
//
// The text may come in pieces: a reader that is told more may follow stops
// before a record that the text does not hold whole (NeedsMore()), and goes
// on from it in the next piece (Continue).
//
// A record (its line end aside) longer than MostBytes is refused, whole or
// not: price rows are short, and a record is held whole while it is read.
class RecordReader {
 public:
  static constexpr std::size_t MostBytes = std::size_t{4} << 20;  // 4 MiB

  // `source` names the text in messages; `firstLine` is the line the text
  // begins on.
  RecordReader(std::string_view text, char delimiter, std::string source, bool final = true,
               std::size_t firstLine = 1);

  // Names the columns for messages about later records.
  void SetColumnNames(std::vector<std::string> names) { names_ = std::move(names); }

  // Reads the next record into `fields`; false at the end of the text, or
  // when the rest of a piece is not a whole record (then NeedsMore()).
  // Throws DataError on a quoted field that is not closed or that has text
  // after its closing quote, and on a record longer than MostBytes.
  bool Next(std::vector<std::string_view>& fields);

  // Reads every record as one that may hold quotes, byte by byte: the
  // records of the quick path for plain ones are checked against it.
  void ReadByteByByte() { plain_ = false; }

  // The line on which the last record began, counted from 1, and the line
  // the reader stands on.
  std::size_t line() const { return recordLine_; }
  std::size_t nextLine() const { return line_; }

  // After Next returned false on a piece: more text is needed, and the
  // bytes from Consumed() on must be given again, followed by more.
  bool NeedsMore() const { return needsMore_; }
  std::size_t Consumed() const { return pos_; }
  // The next piece, beginning with the bytes that were not consumed (or,
  // with `nextLine`, with the text after what another reader read, up to
  // that line).
  void Continue(std::string_view text, bool final);
  void Continue(std::string_view text, bool final, std::size_t nextLine) {
    Continue(text, final);
    line_ = nextLine;
  }

 private:
  struct Short {};  // thrown when a piece ends inside a record

  // A record without quotes, split at the bytes that end its fields; it
  // stops at a quote, and at the end of a piece that is not final.
  enum class Plain { Read, Short, Quoted };
  Plain ReadPlain(std::vector<std::string_view>& fields);
  bool ReadQuotedRecord(std::vector<std::string_view>& fields);

  bool AtFieldEnd(std::size_t at) const;
  std::size_t SkipLineEnd(std::size_t at) const;  // the position after a line end at `at`
  // A field; a quoted one is read apart, off the path of plain ones.
  std::string_view ReadField(std::size_t index);
  std::string_view ReadQuoted(std::size_t index, std::size_t start);
  std::string ColumnName(std::size_t index) const;
  void CheckLength(std::size_t start, std::size_t end) const;
  void Need(std::size_t at) const {
    if (at >= text_.size() && !final_) throw Short{};
  }

  std::string_view text_;
  char delimiter_;
  std::string source_;
  bool final_;
  bool needsMore_ = false;
  std::vector<std::string> names_;
  std::size_t pos_ = 0;
  std::size_t line_;
  std::size_t recordLine_;
  std::deque<std::string> unescaped_;  // a deque keeps its strings in place
  std::array<bool, 256> endsField_{};  // by byte: the delimiter and line ends
  std::array<bool, 256> special_{};    // and a quote
  bool plain_;                         // plain records take the quick path
};

// The delimiter of the header row: the most frequent of comma, semicolon
// and tab outside quotes; a comma when there is none.
char DetectDelimiter(std::string_view text);

}  // namespace cycleperiod::cli

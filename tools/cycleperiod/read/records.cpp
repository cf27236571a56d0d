/*
 * Splits CSV text into records by two paths that share pos_, line_ and recordLine_. Next skips
 * blank line ends, then ReadPlain scans the record for the delimiter, a quote or a line end,
 * sixteen bytes at a time with SSE2 and then byte by byte. On meeting a quote it hands the record
 * to ReadQuotedRecord, which reads field by field through ReadField and ReadQuoted. At the end of
 * a non-final piece, Need throws Short, the reader rewinds pos_ to the record's start and sets
 * needsMore_, and the caller gives those bytes again through Continue. DetectDelimiter stands
 * apart and reads only the first line.
 */
#include "read/records.h"

#include "read/data_error.h"

#if defined(__SSE2__) && (defined(__GNUC__) || defined(__clang__))
#include <emmintrin.h>
#define CYCLEPERIOD_RECORDS_SSE2 1
#endif

namespace cycleperiod::cli {
namespace {

#ifdef CYCLEPERIOD_RECORDS_SSE2
// The bytes of the 16 at `at` that are the delimiter, a quote or a line
// end, as bits (the first byte the lowest).
unsigned SpecialBytes(const char* at, __m128i delimiter) {
  // Unaligned load of any position; callers only pass `at` with 16 bytes left before the text's
  // end.
  const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
  const __m128i ends = _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('\n')),
                                    _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\r')));
  const __m128i marks =
      _mm_or_si128(_mm_cmpeq_epi8(bytes, delimiter), _mm_cmpeq_epi8(bytes, _mm_set1_epi8('"')));
  // cmpeq sets a matching byte to all ones, and movemask takes each byte's top bit, so bit i is
  // set when byte i is special.
  return static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(ends, marks)));
}
#endif

}  // namespace

RecordReader::RecordReader(std::string_view text, char delimiter, std::string source, bool final,
                           std::size_t firstLine)
    : text_(text),
      delimiter_(delimiter),
      source_(std::move(source)),
      final_(final),
      line_(firstLine),
      recordLine_(firstLine),
      // A space delimiter would meet the spaces skipped before a field.
      plain_(delimiter != ' ' && delimiter != '"' && delimiter != '\n' && delimiter != '\r') {
  // endsField_ marks where ReadField's unquoted scan stops; special_ adds the quote, so ReadPlain
  // also stops there and hands the record to the quoted path.
  for (const char c : {delimiter, '\n', '\r'}) endsField_[static_cast<unsigned char>(c)] = true;
  special_ = endsField_;
  special_[static_cast<unsigned char>('"')] = true;
}

// pos_ restarts at 0 because the new text begins with the bytes not consumed; line_ is kept so
// line counts run on across pieces.
void RecordReader::Continue(std::string_view text, bool final) {
  text_ = text;
  final_ = final;
  pos_ = 0;
  needsMore_ = false;
}

bool RecordReader::AtFieldEnd(std::size_t at) const {
  return at >= text_.size() || text_[at] == delimiter_ || text_[at] == '\n' || text_[at] == '\r';
}

// A CRLF is one line end: at "\r\n" this gives at + 2, at a lone CR or LF at + 1. A CR that is a
// non-final piece's last byte is caught by the callers before this.
std::size_t RecordReader::SkipLineEnd(std::size_t at) const {
  if (text_[at] == '\r' && at + 1 < text_.size() && text_[at + 1] == '\n') return at + 2;
  return at + 1;
}

std::string RecordReader::ColumnName(std::size_t index) const {
  return index < names_.size() ? "column " + Quoted(names_[index])
                               : "field " + std::to_string(index + 1);
}

void RecordReader::CheckLength(std::size_t start, std::size_t end) const {
  if (end - start <= MostBytes) return;
  // MostBytes >> 20 turns bytes into MiB, so 4 << 20 reads as 4; the length counted excludes the
  // line end.
  throw DataError(source_ + " line " + std::to_string(recordLine_) + ": longer than " +
                  std::to_string(MostBytes >> 20) +
                  " MiB, the most a line may hold (is this a CSV file of price bars?)");
}

inline std::string_view RecordReader::ReadField(std::size_t index) {
  std::size_t start = pos_;
  while (start < text_.size() && text_[start] == ' ') ++start;
  // Throws Short when a non-final piece ends before the field starts, since a quote might follow.
  Need(start);
  if (start >= text_.size() || text_[start] != '"') {
    // The bytes up to the field's end, by the table: the row's hot loop.
    const char* const begin = text_.data();
    const char* const end = begin + text_.size();
    const char* at = begin + pos_;
    while (at != end && !endsField_[static_cast<unsigned char>(*at)]) ++at;
    pos_ = static_cast<std::size_t>(at - begin);
    // Reaching the end of a non-final piece means the field may go on in the next one.
    Need(pos_);
    return std::string_view(begin + start, pos_ - start);
  }
  return ReadQuoted(index, start);
}

bool RecordReader::Next(std::vector<std::string_view>& fields) {
  needsMore_ = false;
  // Line ends before a record are blank lines, skipped but counted.
  while (pos_ < text_.size() && (text_[pos_] == '\n' || text_[pos_] == '\r')) {
    // If this CR were stepped over alone, the LF at the next piece's start would count as a second
    // line.
    if (text_[pos_] == '\r' && pos_ + 1 >= text_.size() && !final_) {
      needsMore_ = true;  // a CR whose LF may come next
      return false;
    }
    pos_ = SkipLineEnd(pos_);
    ++line_;
  }
  if (pos_ >= text_.size()) {
    needsMore_ = !final_;
    return false;
  }
  recordLine_ = line_;
  fields.clear();
  // Fields unescaped for the previous record are dropped here, so they stay valid only until the
  // next call.
  if (!unescaped_.empty()) unescaped_.clear();
  if (plain_) {
    switch (ReadPlain(fields)) {
      case Plain::Read:
        return true;
      case Plain::Short:
        needsMore_ = true;
        return false;
      // ReadPlain leaves pos_ at the record's start on Quoted, so the quoted path reads the record
      // again from scratch.
      case Plain::Quoted:
        fields.clear();
        break;
    }
  }
  return ReadQuotedRecord(fields);
}

RecordReader::Plain RecordReader::ReadPlain(std::vector<std::string_view>& fields) {
  const char* const text = text_.data();
  const std::size_t size = text_.size(), start = pos_;
  std::size_t field = start;  // where the field being read begins
  // Only leading spaces are trimmed, so "a, b ,c" gives "a", "b " and "c"; `field` moves past each
  // delimiter.
  const auto add = [&](std::size_t end) {
    std::size_t from = field;
    while (from < end && text[from] == ' ') ++from;
    fields.emplace_back(text + from, end - from);
    field = end + 1;
  };
  // At a delimiter, a quote or a line end: whether the record is done,
  // and how.
  Plain outcome = Plain::Read;
  const auto done = [&](std::size_t at) {
    const char c = text[at];
    if (c == delimiter_) {
      add(at);
      return false;
    }
    if (c == '"') {
      outcome = Plain::Quoted;
      return true;
    }
    // A CR as a non-final piece's last byte may be half of a CRLF, so the record is left for the
    // next piece, pos_ unchanged.
    if (c == '\r' && at + 1 == size && !final_) {
      CheckLength(start, size);  // a CR whose LF may come next
      outcome = Plain::Short;
      return true;
    }
    add(at);
    CheckLength(start, at);
    pos_ = SkipLineEnd(at);
    ++line_;
    return true;
  };
  std::size_t at = start;
#ifdef CYCLEPERIOD_RECORDS_SSE2
  const __m128i delimiter = _mm_set1_epi8(delimiter_);
  for (; at + 16 <= size; at += 16) {
    // Clearing the lowest set bit visits the candidates in order; a delimiter returns false and
    // the scan goes on, anything else ends the record.
    for (unsigned bits = SpecialBytes(text + at, delimiter); bits != 0; bits &= bits - 1) {
      if (done(at + static_cast<std::size_t>(__builtin_ctz(bits)))) return outcome;
    }
  }
#endif
  // The tail of fewer than 16 bytes, or the whole record without SSE2.
  for (; at < size; ++at) {
    if (special_[static_cast<unsigned char>(text[at])] && done(at)) return outcome;
  }
  // The text ends inside the record: the last field, or more to come.
  CheckLength(start, size);
  // The fields added so far are discarded by Next's clear on the next call.
  if (!final_) return Plain::Short;
  add(size);
  pos_ = size;
  return Plain::Read;
}

bool RecordReader::ReadQuotedRecord(std::vector<std::string_view>& fields) {
  const std::size_t start = pos_, startLine = line_;
  // Short may come from any Need below or inside ReadField; pos_ and line_ are rewound because
  // ReadQuoted counts line ends inside quotes.
  try {
    for (;;) {
      fields.push_back(ReadField(fields.size()));
      if (pos_ >= text_.size()) {
        Need(pos_);  // the record may go on in the next piece
        CheckLength(start, pos_);
        return true;
      }
      if (text_[pos_] == delimiter_) {
        ++pos_;
        continue;
      }
      // A CR as the piece's last byte waits for the next piece, so a following LF is not taken as
      // a blank line.
      if (text_[pos_] == '\r') Need(pos_ + 1);
      CheckLength(start, pos_);
      pos_ = SkipLineEnd(pos_);
      ++line_;
      return true;
    }
  } catch (const Short&) {
    // Given again, whole, with the next piece; unless it is too long already.
    pos_ = start;
    line_ = startLine;
    // Even an unfinished record is refused once the piece already holds more than MostBytes of it.
    CheckLength(start, text_.size());
    needsMore_ = true;
    return false;
  }
}

// Copies into `field` only on a doubled quote; otherwise the field is a view between the quotes.
// For "a""b", `field` gets a" and the tail b is appended, giving a"b, kept in unescaped_ so the
// view stays valid.
std::string_view RecordReader::ReadQuoted(std::size_t index, std::size_t start) {
  // Up to the closing quote, with "" standing for ".
  const std::size_t opening = start;
  std::string field;
  bool copied = false;
  std::size_t from = ++start;
  for (pos_ = start;; ++pos_) {
    Need(pos_);
    if (pos_ >= text_.size()) {
      throw DataError(source_ + " line " + std::to_string(recordLine_) + ", " + ColumnName(index) +
                      ": a quoted field is not closed");
    }
    // The next byte decides between CRLF and a lone CR, and between "" and the closing quote, so
    // it must be in the piece.
    if (text_[pos_] == '\r' || text_[pos_] == '"') Need(pos_ + 1);
    // A line is counted at an LF and at a lone CR, but not at the CR of a CRLF, whose LF counts
    // it.
    if (text_[pos_] == '\n' || (text_[pos_] == '\r' && SkipLineEnd(pos_) == pos_ + 1)) ++line_;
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
  // Only spaces may follow the closing quote: "12"junk is no field.
  std::size_t after = ++pos_;
  while (after < text_.size() && text_[after] == ' ') ++after;
  // Spaces running to a non-final piece's end may be followed by text or a delimiter.
  Need(after);
  if (!AtFieldEnd(after)) {
    std::size_t end = after;
    while (!AtFieldEnd(end)) ++end;
    Need(end);
    // line_ is the line of the closing quote, which may be later than the record's first line.
    throw DataError(source_ + " line " + std::to_string(line_) + ", " + ColumnName(index) +
                    ": text after the closing quote in " +
                    Quoted(text_.substr(opening, end - opening)));
  }
  pos_ = after;
  if (!copied) return tail;
  unescaped_.push_back(field.append(tail));
  return unescaped_.back();
}

char DetectDelimiter(std::string_view text) {
  std::size_t comma = 0, semicolon = 0, tab = 0;
  bool quoted = false;
  // Each quote toggles `quoted`, so delimiters and line ends inside a quoted name are not counted
  // and do not end the scan.
  for (const char c : text) {
    if (c == '"') quoted = !quoted;
    if (quoted) continue;
    if (c == '\n' || c == '\r') break;
    comma += c == ',';
    semicolon += c == ';';
    tab += c == '\t';
  }
  // Ties go to the comma over both others, and to the tab over the semicolon: "a\tb,c" gives a
  // comma, and "a;b,c;d" a semicolon.
  if (tab > comma && tab >= semicolon) return '\t';
  if (semicolon > comma) return ';';
  return ',';
}

}  // namespace cycleperiod::cli

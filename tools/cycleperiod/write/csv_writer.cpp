#include "write/csv_writer.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "jobs.h"

namespace cycleperiod::cli {
namespace {

// The bytes that make a field quoted: the delimiter, a quote, a line end.
constexpr char Special[] = {',', '"', '\r', '\n'};

constexpr std::array<bool, 256> SpecialByte = [] {
  std::array<bool, 256> special{};
  for (const char c : Special) special[static_cast<unsigned char>(c)] = true;
  return special;
}();

// Whether a field needs quotes, eight bytes at a time: a word holds a byte
// c when (word ^ c...c) has a zero byte.
bool NeedsQuotes(std::string_view text) {
  constexpr std::uint64_t Ones = 0x0101010101010101, Highs = 0x8080808080808080;
  std::uint64_t found = 0;
  std::size_t at = 0;
  for (; at + 8 <= text.size(); at += 8) {
    std::uint64_t word;
    std::memcpy(&word, text.data() + at, 8);
    for (const char c : Special) {
      const std::uint64_t x = word ^ (Ones * static_cast<unsigned char>(c));
      found |= (x - Ones) & ~x & Highs;
    }
  }
  bool any = found != 0;
  for (; at < text.size(); ++at) any |= SpecialByte[static_cast<unsigned char>(text[at])];
  return any;
}

// The most bytes a field of `size` bytes takes: every byte a quote, doubled,
// in quotes, and the comma after it.
constexpr std::size_t MostFieldBytes(std::size_t size) { return 2 * size + 3; }

// The most bytes of one number and the comma before it: 32 hold any
// float's shortest text.
constexpr std::size_t MostNumberBytes = 33;

// Whether no byte of `text` would make a field quoted, by a fast scan of
// the whole.
bool HoldsNoSpecial(std::string_view text) {
  for (const char c : Special) {
    if (text.find(c) != std::string_view::npos) return false;
  }
  return true;
}

// `text` as a field and the comma after it, at `at`; returns its end.
// `plain`: the field is known to need no quotes.
char* FormatField(char* at, std::string_view text, bool plain) {
  if (plain || !NeedsQuotes(text)) {
    if (!text.empty()) std::memcpy(at, text.data(), text.size());
    at += text.size();
  } else {
    *at++ = '"';
    for (const char c : text) {
      if (c == '"') *at++ = '"';
      *at++ = c;
    }
    *at++ = '"';
  }
  *at++ = ',';
  return at;
}

// The shortest text that reads back as `value`, at `at`; returns its end.
char* FormatFloat(char* at, float value) {
  if (std::isnan(value)) return std::copy_n("nan", 3, at);
  return std::to_chars(at, at + 32, value).ptr;
}

// A row's high and low, at `at`; returns their end. A skipped bar's
// missing price is an empty field.
char* FormatPrices(char* at, float high, float low, bool skipped) {
  if (!skipped || std::isfinite(high)) at = FormatFloat(at, high);
  *at++ = ',';
  if (!skipped || std::isfinite(low)) at = FormatFloat(at, low);
  return at;
}

// The fields of a row that come before its series.
struct RowKey {
  const std::string_view* time;    // null: no time column
  const std::string_view* symbol;  // null: no symbol column
  float high, low;
  bool skipped;
  bool plain;                              // time and symbol known to need no quotes
  const std::string_view* kept = nullptr;  // --keep-columns: these fields instead
};

// The most bytes a row of `key` with `count` values takes.
std::size_t MostRowBytes(const RowKey& key, std::size_t count) {
  if (key.kept != nullptr) return key.kept->size() + MostNumberBytes * count + 1;
  return (key.time != nullptr ? MostFieldBytes(key.time->size()) : 0) +
         (key.symbol != nullptr ? MostFieldBytes(key.symbol->size()) : 0) +
         MostNumberBytes * (2 + count) + 1;
}

char* FormatKey(char* at, const RowKey& key) {
  if (key.kept != nullptr) {
    if (!key.kept->empty()) std::memcpy(at, key.kept->data(), key.kept->size());
    return at + key.kept->size();
  }
  if (key.time != nullptr) at = FormatField(at, *key.time, key.plain);
  if (key.symbol != nullptr) at = FormatField(at, *key.symbol, key.plain);
  return FormatPrices(at, key.high, key.low, key.skipped);
}

// One row at `at`: `count` values after its prices (empty fields when
// `values` is null, as the bar has none), and the line end.
char* FormatRow(char* at, const RowKey& key, const float* values, std::size_t count) {
  at = FormatKey(at, key);
  if (values == nullptr) {
    std::memset(at, ',', count);
    at += count;
  } else {
    for (std::size_t k = 0; k < count; ++k) {
      *at++ = ',';
      at = FormatFloat(at, values[k]);
    }
  }
  *at++ = '\n';
  return at;
}

// Rows formatted into a string kept from call to call: the numbers go
// straight into it. Its size is its room, grown as needed and never shrunk
// (growing it fills the new room with zeros, and may move it); the rows are
// its first bytes.
class RowText {
 public:
  explicit RowText(std::string& text) : text_(text) {}

  void Add(const RowKey& key, const float* values, std::size_t count) {
    const std::size_t most = MostRowBytes(key, count);
    if (text_.size() - used_ < most) text_.resize(std::max(2 * text_.size(), used_ + most));
    used_ = static_cast<std::size_t>(FormatRow(text_.data() + used_, key, values, count) -
                                     text_.data());
  }
  std::string_view rows() const { return std::string_view(text_).substr(0, used_); }

 private:
  std::string& text_;
  std::size_t used_ = 0;
};

constexpr std::size_t FlushAt = std::size_t{1} << 16;

}  // namespace

void AppendFloat(std::string& out, float value) {
  char buffer[32];
  out.append(buffer, static_cast<std::size_t>(FormatFloat(buffer, value) - buffer));
}

void AppendCsvHeader(std::string& out, std::string_view timeName, std::string_view symbolName,
                     const std::vector<const SeriesInfo*>& series) {
  for (const std::string_view name : {timeName, symbolName}) {
    if (name.empty()) continue;
    std::string field(MostFieldBytes(name.size()), '\0');
    out.append(field.data(),
               static_cast<std::size_t>(FormatField(field.data(), name, false) - field.data()));
  }
  out += "high,low";
  for (const SeriesInfo* s : series) (out += ',') += s->name;
  out += '\n';
}

void AppendKeptHeader(std::string& out, const std::vector<std::string>& columns,
                      const std::vector<const SeriesInfo*>& series) {
  for (std::size_t i = 0; i < columns.size(); ++i) {
    if (i > 0) out += ',';
    AppendCsvField(out, columns[i]);
  }
  for (const SeriesInfo* s : series) (out += ',') += s->name;
  out += '\n';
}

void WriteCsv(ByteSink& sink, const PriceTable& table, const Measurement& measurement) {
  std::vector<const SeriesInfo*> series;
  for (const Series& s : measurement.series) series.push_back(&s.info);
  std::string header;
  if (table.keptColumns.empty()) {
    AppendCsvHeader(header, table.timeName, "", series);
  } else {
    AppendKeptHeader(header, table.keptColumns, series);
  }
  sink.Write(header);
  std::vector<float> values(series.size());
  std::string room;
  for (std::size_t row = 0; row < table.size();) {
    RowText text(room);
    for (; row < table.size() && text.rows().size() < FlushAt; ++row) {
      for (std::size_t k = 0; k < series.size(); ++k) values[k] = measurement.series[k].values[row];
      const std::string_view time = table.hasTime() ? table.time(row) : std::string_view();
      const std::string_view kept = table.keptColumns.empty() ? "" : table.kept(row);
      text.Add({table.hasTime() ? &time : nullptr, nullptr, table.high[row], table.low[row],
                table.IsSkipped(row), false, table.keptColumns.empty() ? nullptr : &kept},
               measurement.HasValue(row) ? values.data() : nullptr, values.size());
    }
    sink.Write(text.rows());
  }
}

std::string BarFields(const InputLayout& layout, const RowPiece& piece, const BarRow& row) {
  const std::string_view time = piece.time(row), symbol = piece.symbol(row);
  const std::string_view kept = layout.keepColumns ? piece.keptFields(row) : "";
  const RowKey key{layout.columns.time ? &time : nullptr,
                   layout.columns.symbol ? &symbol : nullptr,
                   row.high,
                   row.low,
                   row.missing,
                   false,
                   layout.keepColumns ? &kept : nullptr};
  std::string out(MostRowBytes(key, 0), '\0');
  out.resize(static_cast<std::size_t>(FormatKey(out.data(), key) - out.data()));
  return out;
}

void WriteRows(ByteSink& sink, const InputLayout& layout, const RowBlock& block,
               const BlockValues& values, unsigned jobs, std::vector<std::string>& texts,
               std::size_t from) {
  // Runs of rows of about equal size, each formatted into its own text.
  struct Run {
    const RowPiece* piece;
    std::size_t begin, end;  // rows of the piece
    std::size_t index;       // of the first, in the block
    bool plain;              // no time or symbol of the piece needs quotes
    std::string_view text;   // its rows, formatted
  };
  const std::size_t rows = block.size();
  const std::size_t least = jobs > 1 ? rows / (2 * jobs) + 1 : rows + 1;
  std::vector<Run> runs;
  std::size_t index = 0;
  for (const RowPiece& piece : block.pieces) {
    // The piece's text holds its rows' times and symbols: when no byte of
    // it needs quotes, no field's check is needed.
    const bool plain = HoldsNoSpecial(piece.text);
    const std::size_t first = from > index ? std::min(from - index, piece.rows.size()) : 0;
    for (std::size_t begin = first; begin < piece.rows.size(); begin += least) {
      const std::size_t end = std::min(piece.rows.size(), begin + least);
      runs.push_back({&piece, begin, end, index + begin, plain, {}});
    }
    index += piece.rows.size();
  }
  const bool hasTime = layout.columns.time.has_value();
  const bool hasSymbol = layout.columns.symbol.has_value();
  const bool keep = layout.keepColumns;
  if (texts.size() < runs.size()) texts.resize(runs.size());  // each keeps its room
  RunJobs(runs.size(), jobs, [&](std::size_t r) {
    Run& run = runs[r];
    // Each run into its own string (the others' share cache lines).
    RowText text(texts[r]);
    for (std::size_t k = run.begin; k < run.end; ++k) {
      const BarRow& row = run.piece->rows[k];
      const std::string_view time = run.piece->time(row), symbol = run.piece->symbol(row);
      const std::string_view kept = keep ? run.piece->keptFields(row) : "";
      text.Add({hasTime ? &time : nullptr, hasSymbol ? &symbol : nullptr, row.high, row.low,
                row.missing, run.plain, keep ? &kept : nullptr},
               values.Of(run.index + (k - run.begin)), values.width);
    }
    run.text = text.rows();
  });
  for (const Run& run : runs) sink.Write(run.text);
}

}  // namespace cycleperiod::cli

// Rows of price bars as read from the input, a stretch at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "read/columns.h"
#include "read/shard_bars.h"
#include "read/time_stamp.h"

namespace cycleperiod::cli {

// What the header row says.
struct InputLayout {
  std::string source;  // names the input in messages
  char delimiter = ',';
  std::vector<std::string> header;
  bool named = false;        // the header is --columns: the input has no header line
  bool keepColumns = false;  // the rows keep their fields as they came (RowPiece::kept)
  ColumnLayout columns;
};

// The hash of a symbol's name (64-bit FNV-1a), taken while the row is
// read, on the reading threads, so that finding the symbol costs little.
inline std::uint64_t SymbolHash(std::string_view name) {
  std::uint64_t hash = 14695981039346656037ULL;
  for (const char c : name) hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ULL;
  return hash;
}

// One row: its prices, time and symbol (texts kept by its piece).
struct BarRow {
  // Where the record began, counted from 1 (from the piece's first line:
  // RowPiece::line gives the input's).
  std::size_t line = 0;
  std::size_t timeAt = 0, timeSize = 0;
  std::size_t symbolAt = 0, symbolSize = 0;
  std::uint64_t symbolHash = 0;
  std::optional<TimeKey> key;  // the time read as an instant, when it is one
  float high = 0, low = 0;
  float open = 0, close = 0;  // for candlesticks: NaN when not a number
  bool missing = false;       // a price is missing: left out of the measurement
};

// A bad record: where it is, and the message that names it.
struct RowError {
  std::size_t line = 0;
  std::string message;
};

// Rows read from one run of records, and the texts they name.
struct RowPiece {
  std::string text;
  std::vector<BarRow> rows;
  // Each row's symbol's number in the index the reader was given
  // (SymbolIndex::None for a name it did not hold); empty when the rows
  // were not looked up.
  std::vector<std::uint32_t> symbols;
  // The rows for the measuring threads, when the reader sorted them (it
  // found every row's symbol).
  ShardBars byShard;
  std::optional<RowError> error;  // reading stopped here (its line is the input's)
  // With --keep-columns alone: each row's fields as they came, as CSV
  // fields (quoted where needed) joined by commas; row r's end at
  // keptEnds[r].
  std::string kept;
  std::vector<std::size_t> keptEnds;
  // The lines before the piece's first: pieces read on several threads at
  // once count their rows' lines from their own start, which is known once
  // the pieces before them are read.
  std::size_t lineBase = 0;

  // The row's line in the input, counted from 1.
  std::size_t line(const BarRow& row) const { return lineBase + row.line; }

  // Emptied, its memory kept for the next rows.
  void Clear() {
    text.clear();
    rows.clear();
    symbols.clear();
    byShard.Clear();
    error.reset();
    kept.clear();
    keptEnds.clear();
    lineBase = 0;
  }

  std::string_view time(const BarRow& row) const {
    return std::string_view(text).substr(row.timeAt, row.timeSize);
  }
  std::string_view symbol(const BarRow& row) const {
    return std::string_view(text).substr(row.symbolAt, row.symbolSize);
  }
  std::string_view keptFields(const BarRow& row) const {
    const auto r = static_cast<std::size_t>(&row - rows.data());
    const std::size_t begin = r == 0 ? 0 : keptEnds[r - 1];
    return std::string_view(kept).substr(begin, keptEnds[r] - begin);
  }
};

// Appends `field` to `out` as a CSV field of a comma-delimited output:
// quoted, its quotes doubled, when it holds a comma, a quote or a line end.
inline void AppendCsvField(std::string& out, std::string_view field) {
  if (field.find_first_of(",\"\r\n") == std::string_view::npos) {
    out += field;
    return;
  }
  out += '"';
  for (const char c : field) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

// The rows of one read, in the file's order, piece after piece.
struct RowBlock {
  std::vector<RowPiece> pieces;

  std::size_t size() const {
    std::size_t rows = 0;
    for (const RowPiece& piece : pieces) rows += piece.rows.size();
    return rows;
  }
  // The first bad record, if any (no rows are read after it).
  const RowError* error() const {
    for (const RowPiece& piece : pieces) {
      if (piece.error) return &*piece.error;
    }
    return nullptr;
  }
};

}  // namespace cycleperiod::cli

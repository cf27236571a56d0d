// Measures rows as they are read, each symbol's bars on their own (in
// their order in the file), symbols on several threads: per symbol, the
// order of its time stamps is checked and its bars go through a stream of
// their own, which carries its state from one block of rows to the next.
// The values go into the block's values, for the CSV, and each measured
// row to its symbol's sink, if it has one.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "measure/bar_track.h"
#include "measure/block_values.h"
#include "measure/row_sink.h"
#include "measure/series.h"
#include "read/bar_rows.h"
#include "read/columns.h"
#include "read/order_check.h"

namespace cycleperiod::cli {

class SymbolBook {
 public:
  // The sink of a symbol's measured rows, asked for once, when the symbol
  // first appears (on the calling thread, in the order they appear); null
  // for none. The caller keeps it.
  using SinkFor = std::function<RowSink*(const std::string& name)>;

  SymbolBook(const InputLayout& layout, std::vector<const SeriesInfo*> wanted, bool newestFirst,
             unsigned jobs, SinkFor sinkFor = nullptr);

  // Checks and measures a block of rows into `values`. Newest first, the
  // block must hold every row of the input, and each symbol is measured
  // from its last row up. Throws DataError for the first bad row in the
  // file: a record that could not be read, a time stamp out of order, or a
  // row its symbol's sink refuses.
  void Measure(const RowBlock& block, BlockValues& values);

 private:
  // Each apart from the others in memory, as threads measure them at once.
  struct alignas(64) Symbol {
    std::string name;  // empty without a symbol column
    OrderCheck order;
    BarTrack track;
    RowSink* sink;  // may be null
  };
  struct RowRef {
    const RowPiece* piece;
    const BarRow* row;
    std::size_t index;  // in the block
    std::string_view symbol() const { return piece->symbol(*row); }
  };
  // A name and its SymbolHash, as the index's key.
  struct Key {
    std::string_view name;
    std::uint64_t hash;
    bool operator==(const Key& other) const { return name == other.name; }
  };
  struct KeyHash {
    std::size_t operator()(const Key& key) const { return static_cast<std::size_t>(key.hash); }
  };
  std::size_t SymbolOf(std::string_view name, std::uint64_t hash);
  // The first bad row of the symbol's, if any.
  std::optional<RowError> MeasureSymbol(Symbol& symbol, const std::vector<std::uint32_t>& rows,
                                        std::vector<float>& values,
                                        std::vector<std::uint8_t>& hasValue);

  const InputLayout* layout_;
  std::vector<const SeriesInfo*> wanted_;
  bool newestFirst_;
  bool allInOrder_;  // the ten values wanted, in the stream's order
  unsigned jobs_;
  SinkFor sinkFor_;
  std::deque<Symbol> symbols_;                           // a deque keeps them in place
  std::unordered_map<Key, std::size_t, KeyHash> index_;  // by name
  // Per block, reused: its rows, their symbols' numbers, the symbols seen,
  // and the rows of each (in refs_).
  std::vector<RowRef> refs_;
  std::vector<std::size_t> ids_;
  std::vector<std::size_t> seen_;
  std::vector<std::vector<std::uint32_t>> groups_;
  std::vector<std::size_t> groupOf_;  // by symbol number: its group + 1, or 0
};

}  // namespace cycleperiod::cli

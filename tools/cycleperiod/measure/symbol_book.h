// Measures rows as they are read, each symbol's bars on their own (in
// their order in the file), symbols on several threads: per symbol, the
// order of its time stamps is checked and its bars go through a stream of
// their own, which carries its state from one block of rows to the next.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "measure/bar_track.h"
#include "measure/chart_bars.h"
#include "measure/series.h"
#include "read/bar_rows.h"
#include "read/order_check.h"
#include "read/price_table.h"

namespace cycleperiod::cli {

// The values of a block's rows. Each symbol's are kept together, as one
// thread writes them (rows of symbols on other threads would share the
// processor's cache lines): row r is row position[r] of group group[r].
struct BlockValues {
  std::size_t width = 0;  // series per row
  std::vector<std::uint32_t> group, position;
  // Per group: `width` values per row, and whether the row has values at
  // all (not for warm-up bars and bars left out).
  std::vector<std::vector<float>> values;
  std::vector<std::vector<std::uint8_t>> hasValue;

  // Row r's values, or null when it has none.
  const float* Of(std::size_t r) const {
    const std::uint32_t g = group[r], p = position[r];
    return hasValue[g][p] != 0 ? &values[g][p * width] : nullptr;
  }
};

class SymbolBook {
 public:
  // How much of each symbol's bars a chart drawn from ChartBars keeps.
  struct ChartKeep {
    std::size_t candleBars, timeTexts;
  };
  // With `keepTables`, each symbol's rows are kept too, for its chart: as
  // ChartBars with `chartKeep` (oldest first only), as a whole table without.
  SymbolBook(const InputLayout& layout, std::vector<const SeriesInfo*> wanted, bool newestFirst,
             bool keepTables, unsigned jobs, std::optional<ChartKeep> chartKeep = std::nullopt);

  // Checks and measures a block of rows into `values`. Newest first, the
  // block must hold every row of the input, and each symbol is measured
  // from its last row up. Throws DataError for the first bad row in the
  // file: a record that could not be read, or a time stamp out of order.
  void Measure(const RowBlock& block, BlockValues& values);

  // Each apart from the others in memory, as threads measure them at once.
  struct alignas(64) Symbol {
    std::string name;  // empty without a symbol column
    OrderCheck order;
    BarTrack track;
    PriceTable table;                 // when kept whole
    std::unique_ptr<ChartBars> bars;  // when kept for a chart alone
  };
  // The symbols in the order they first appeared.
  const std::deque<Symbol>& symbols() const { return symbols_; }

 private:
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
  bool keepTables_;
  std::optional<ChartKeep> chartKeep_;
  bool candles_;  // the tables keep opens and closes
  unsigned jobs_;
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

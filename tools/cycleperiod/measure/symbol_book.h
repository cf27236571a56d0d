// Measures rows as they are read, each symbol's bars on their own (in
// their order in the file), symbols on several threads: per symbol, the
// order of its time stamps is checked and its bars go through a stream of
// their own, which carries its state from one block of rows to the next.
// The values go into the block's values, for the CSV, and each measured
// row to its symbol's sink, if it has one. With several threads, symbols are
// dealt into shards by number, and each block's rows are placed by shard on
// the threads, piece by piece, so that no pass over all rows is left to one
// thread.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "measure/bar_track.h"
#include "measure/block_values.h"
#include "measure/row_sink.h"
#include "measure/series.h"
#include "read/bar_rows.h"
#include "read/columns.h"
#include "read/order_check.h"
#include "read/symbol_index.h"

namespace cycleperiod::cli {

class SymbolBook {
 public:
  // The sink of a symbol's measured rows, asked for once, when the symbol
  // first appears (on the calling thread, in the order they appear); null
  // for none. The caller keeps it.
  using SinkFor = std::function<RowSink*(const std::string& name)>;

  // `trustBelow`: the trust rule's threshold, in decibels; none when no
  // row's trust is asked for (see BarTrack).
  SymbolBook(const InputLayout& layout, std::vector<const SeriesInfo*> wanted, bool newestFirst,
             unsigned jobs, SinkFor sinkFor = nullptr,
             std::optional<double> trustBelow = CYCLEPERIOD_TRUST_BELOW_DB);

  // Checks and measures a block of rows into `values`. Newest first, the
  // block must hold every row of the input, and each symbol is measured
  // from its last row up. Throws DataError for the first bad row in the
  // file: a record that could not be read, a time stamp out of order, or a
  // row its symbol's sink refuses.
  void Measure(const RowBlock& block, BlockValues& values);

  // At the end of the input: throws DataError when a symbol's time stamps
  // ran the other way throughout (see OrderCheck).
  void Finish() const;

  // The rows are followed as they come: an order error is told at once.
  void Follow() { lookAhead_ = false; }

  // How many rows had the time of the row before them (of their symbol),
  // and so revised its bar, and the line of the first.
  std::size_t revisions() const;
  std::size_t firstRevision() const;

  // Per symbol, in the order they first appeared, the bars measured (a
  // revision is no new bar, a row left out none).
  std::vector<std::int64_t> BarCounts() const;

  // The symbols' numbers by name, for a reader to look rows up in while
  // blocks before them are measured (RowPiece::symbols).
  const PublishedIndex& index() const { return published_; }
  // The shards symbols are dealt into (RowPiece::byShard).
  std::size_t shards() const { return shards_; }

 private:
  // Each apart from the others in memory, as threads measure them at once.
  struct alignas(64) Symbol {
    std::string name;  // empty without a symbol column
    OrderCheck order;
    BarTrack track;
    RowSink* sink;                    // may be null
    std::vector<std::uint32_t> rows;  // its rows in the block being measured
    std::size_t revisions = 0;        // rows that revised the bar before them
    std::size_t firstRevision = 0;    // the line of the first
  };
  struct RowRef {
    const RowPiece* piece;
    const BarRow* row;
    std::string_view symbol() const { return piece->symbol(*row); }
    std::size_t line() const { return piece->line(*row); }
  };
  // A row of a shard, as its measuring thread reads it: a shard's rows in
  // the file's order, the k-th going to place k of the shard's values.
  struct Bar {
    const char* time;
    std::uint32_t timeSize;
    std::uint32_t row;  // in the block
    std::optional<TimeKey> key;
    float high, low;
    bool missing;
    std::string_view timeText() const { return std::string_view(time, timeSize); }
  };
  // Row r of the block as a bar.
  Bar RowBar(std::size_t r) const {
    const RowRef& ref = refs_[r];
    const BarRow& row = *ref.row;
    return Bar{ref.piece->text.data() + row.timeAt,
               static_cast<std::uint32_t>(row.timeSize),
               static_cast<std::uint32_t>(r),
               row.key,
               row.high,
               row.low,
               row.missing};
  }
  // A row whose symbol the index did not hold when the block was read.
  static constexpr std::uint32_t NewName = SymbolIndex::None;

  std::uint32_t SymbolOf(std::string_view name, std::uint64_t hash);
  // A piece's rows: their references and symbols' numbers (NewName for
  // names not yet in the index), from those the reader found if it looked
  // them up; returns whether any is new.
  bool FindSymbols(std::size_t piece, const RowPiece& rows);
  // A piece's rows counted by shard, each row's place among its shard's
  // rows in the piece as its position; and sorted by shard, unless the
  // reader did.
  void CountShards(std::size_t piece, const RowPiece& rows, BlockValues& values);
  // A row of a shard by its place, as `barAt(place)` gives it: from the
  // shard's bars, or, with one shard, from the block's rows.
  // The times of the symbol's rows checked in the file's order: the first
  // out of order, if any, as a row error, and the number of rows before it.
  template <class BarAt>
  std::optional<RowError> CheckOrder(Symbol& symbol, const BarAt& barAt, std::size_t& checked);
  // The first bad row of the symbol's, if any: its rows' values go to their
  // places in its shard's values.
  template <class BarAt>
  std::optional<RowError> MeasureSymbol(Symbol& symbol, const BarAt& barAt,
                                        std::vector<float>& values,
                                        std::vector<std::uint8_t>& hasValue);

  const InputLayout* layout_;
  std::vector<const SeriesInfo*> wanted_;
  bool newestFirst_;
  bool lookAhead_ = true;
  bool allInOrder_;  // the ten values wanted, in the stream's order
  unsigned jobs_;
  std::optional<double> trustBelow_ = CYCLEPERIOD_TRUST_BELOW_DB;
  std::size_t shards_;  // a power of two: symbol s is measured with the others of shard s % shards_
  SinkFor sinkFor_;
  std::deque<Symbol> symbols_;  // a deque keeps them in place
  SymbolIndex index_;
  PublishedIndex published_;  // a copy of index_, from time to time
  std::size_t publishedSize_ = 0;
  // Per block, reused: its rows and their symbols' numbers; where each
  // piece begins, and its rows per shard (piece by piece); the pieces'
  // rows by shard; the rows of each shard, and the symbols seen in each.
  std::vector<RowRef> refs_;
  std::vector<std::uint32_t> ids_;
  std::vector<std::size_t> pieceAt_;
  std::vector<std::uint32_t> counts_;
  std::vector<ShardBars> sorted_;           // pieces the reader did not sort
  std::vector<const ShardBars*> sortedOf_;  // each piece's
  std::vector<std::vector<Bar>> shardBars_;
  std::vector<std::vector<std::uint32_t>> shardSeen_;
};

}  // namespace cycleperiod::cli

#include "measure/symbol_book.h"

#include <algorithm>
#include <memory>
#include <optional>

#include "jobs.h"
#include "read/data_error.h"

namespace cycleperiod::cli {

SymbolBook::SymbolBook(const InputLayout& layout, std::vector<const SeriesInfo*> wanted,
                       bool newestFirst, unsigned jobs, SinkFor sinkFor,
                       std::optional<double> trustBelow)
    : layout_(&layout),
      wanted_(std::move(wanted)),
      newestFirst_(newestFirst),
      jobs_(jobs),
      trustBelow_(trustBelow),
      shards_(jobs > 1 ? 4 * std::size_t{jobs} : 1),
      sinkFor_(std::move(sinkFor)),
      shardRows_(shards_),
      shardSeen_(shards_) {
  allInOrder_ = wanted_.size() == CYCLEPERIOD_STREAM_VALUES;
  for (std::size_t k = 0; k < wanted_.size(); ++k)
    allInOrder_ = allInOrder_ && wanted_[k]->selector == static_cast<std::int32_t>(k + 1);
}

std::uint32_t SymbolBook::SymbolOf(std::string_view name, std::uint64_t hash) {
  if (const std::uint32_t found = index_.Find(name, hash); found != NewName) return found;
  if (symbols_.size() >= NewName) {
    throw DataError(layout_->source + ": more than " + std::to_string(NewName - 1) +
                    " symbols (split the input)");
  }
  const std::string text(name);
  Symbol& symbol =
      symbols_.emplace_back(Symbol{text,
                                   OrderCheck(layout_->source, text, newestFirst_, lookAhead_),
                                   BarTrack(trustBelow_),
                                   sinkFor_ ? sinkFor_(text) : nullptr,
                                   {},
                                   0,
                                   0});
  const auto id = static_cast<std::uint32_t>(symbols_.size() - 1);
  index_.Add(symbol.name, hash, id);
  return id;
}

bool SymbolBook::FindSymbols(std::size_t piece, const RowPiece& rows) {
  // The index is only read here (it grows on the calling thread, between
  // the passes). A number the reader found stands (numbers never change); a
  // name it did not find may have been added since.
  const bool found = rows.symbols.size() == rows.rows.size();
  std::size_t r = pieceAt_[piece];
  NameRun run;
  bool anyNew = false;
  for (std::size_t i = 0; i < rows.rows.size(); ++i, ++r) {
    const BarRow& row = rows.rows[i];
    refs_[r] = RowRef{&rows, &row};
    if (found && rows.symbols[i] != NewName) {
      ids_[r] = rows.symbols[i];
      continue;
    }
    const std::string_view name = rows.symbol(row);
    ids_[r] = run.Of(name, [&] { return index_.Find(name, row.symbolHash); });
    anyNew = anyNew || ids_[r] == NewName;
  }
  return anyNew;
}

void SymbolBook::CountShards(std::size_t piece, BlockValues& values) {
  std::uint32_t* counts = &counts_[piece * shards_];
  std::fill(counts, counts + shards_, 0);
  for (std::size_t r = pieceAt_[piece]; r < pieceAt_[piece + 1]; ++r) {
    const std::size_t shard = ids_[r] % shards_;
    values.group[r] = static_cast<std::uint32_t>(shard);
    values.position[r] = counts[shard]++;
  }
}

void SymbolBook::Measure(const RowBlock& block, BlockValues& values) {
  const std::size_t pieces = block.pieces.size();
  pieceAt_.assign(1, 0);
  for (const RowPiece& piece : block.pieces)
    pieceAt_.push_back(pieceAt_.back() + piece.rows.size());
  const std::size_t rows = pieceAt_.back();
  values.width = wanted_.size();
  values.group.resize(rows);
  values.position.resize(rows);
  refs_.resize(rows);
  ids_.resize(rows);
  counts_.resize(pieces * shards_);

  // Each row's symbol, piece by piece on the threads, then the names new
  // to the index added in the file's order (so that symbols are numbered,
  // and their sinks asked for, in the order they first appear).
  std::vector<std::uint8_t> anyNew(pieces);
  RunJobs(pieces, jobs_, [&](std::size_t p) {
    anyNew[p] = FindSymbols(p, block.pieces[p]);
    if (!anyNew[p]) CountShards(p, values);
  });
  for (std::size_t p = 0; p < pieces; ++p) {
    if (!anyNew[p]) continue;
    NameRun run;
    for (std::size_t r = pieceAt_[p]; r < pieceAt_[p + 1]; ++r) {
      if (ids_[r] != NewName) continue;
      const std::string_view name = refs_[r].symbol();
      ids_[r] = run.Of(name, [&] { return SymbolOf(name, refs_[r].row->symbolHash); });
    }
    CountShards(p, values);
  }
  // A new copy for the reader once the names added since the last make up
  // an eighth of them (a copy per block would cost time in proportion to
  // the symbols, when every block brings new ones).
  if (8 * (index_.size() - publishedSize_) > index_.size()) {
    published_.Publish(std::make_shared<const SymbolIndex>(index_));
    publishedSize_ = index_.size();
  }

  // The rows of each shard, in the file's order: each piece's after those
  // of the pieces before it.
  values.values.resize(std::max(values.values.size(), shards_));
  values.hasValue.resize(std::max(values.hasValue.size(), shards_));
  for (std::size_t k = 0; k < shards_; ++k) {
    std::uint32_t total = 0;
    for (std::size_t p = 0; p < pieces; ++p) {
      const std::uint32_t count = counts_[p * shards_ + k];
      counts_[p * shards_ + k] = total;
      total += count;
    }
    shardRows_[k].resize(total);
  }
  RunJobs(pieces, jobs_, [&](std::size_t p) {
    const std::uint32_t* before = &counts_[p * shards_];
    for (std::size_t r = pieceAt_[p]; r < pieceAt_[p + 1]; ++r) {
      const std::uint32_t shard = values.group[r];
      values.position[r] += before[shard];
      shardRows_[shard][values.position[r]] = static_cast<std::uint32_t>(r);
    }
  });

  // Each shard on a thread, its symbols one after another, each with its
  // own rows; the first bad row by line is reported.
  std::vector<std::optional<RowError>> errors(shards_);
  RunJobs(shards_, jobs_, [&](std::size_t k) {
    std::vector<std::uint32_t>& seen = shardSeen_[k];
    seen.clear();
    for (const std::uint32_t r : shardRows_[k]) {
      Symbol& symbol = symbols_[ids_[r]];
      if (symbol.rows.empty()) seen.push_back(ids_[r]);
      symbol.rows.push_back(r);
    }
    const std::size_t size = shardRows_[k].size();
    // A row's values are read only when it has them (hasValue), and are
    // written then: they need no filling.
    values.values[k].resize(size * values.width);
    values.hasValue[k].assign(size, 0);
    for (const std::uint32_t id : seen) {
      Symbol& symbol = symbols_[id];
      std::optional<RowError> error =
          MeasureSymbol(symbol, values.position, values.values[k], values.hasValue[k]);
      symbol.rows.clear();
      if (error && (!errors[k] || error->line < errors[k]->line)) errors[k] = std::move(error);
    }
  });
  const RowError* first = block.error();
  for (const std::optional<RowError>& error : errors) {
    if (error && (first == nullptr || error->line < first->line)) first = &*error;
  }
  if (first != nullptr) throw DataError(first->message);
}

std::optional<RowError> SymbolBook::MeasureSymbol(Symbol& symbol,
                                                  const std::vector<std::uint32_t>& position,
                                                  std::vector<float>& values,
                                                  std::vector<std::uint8_t>& hasValue) {
  const std::vector<std::uint32_t>& rows = symbol.rows;
  const std::size_t width = wanted_.size();
  const std::size_t n = rows.size();
  // The p-th row's place in the shard's values.
  const auto slot = [&](std::size_t p) { return std::size_t{position[rows[p]]}; };

  // The times checked in the file's order; the rows measured are those
  // before the first out of order.
  std::optional<RowError> outOfOrder;
  std::size_t checked = symbol.order.turned() ? 0 : n;
  std::size_t seen = 0;
  try {
    for (; seen < n; ++seen) {
      const RowRef& ref = refs_[rows[seen]];
      symbol.order.Next(ref.piece->time(*ref.row), ref.row->key, ref.row->line);
      if (symbol.order.turned() && checked == n) checked = seen;
    }
  } catch (const DataError& e) {
    outOfOrder = RowError{symbol.order.errorLine(), e.what()};
    checked = std::min(checked, seen);
  }
  // Newest first, the rows are measured from the oldest bar, once all are
  // in order; else those before the first row out of order.
  if (newestFirst_ && (outOfOrder || symbol.order.turned())) {
    symbol.order.Keep();
    return outOfOrder;
  }
  const std::size_t count = newestFirst_ ? n : checked;
  const auto rowAt = [&](std::size_t i) { return newestFirst_ ? n - 1 - i : i; };

  // Runs of new bars pushed at once, a piece at a time: each ends at a
  // revision or a row left out. The values go straight into the rows when
  // they are the ten in order, oldest first, for rows next to each other in
  // the shard's values; else through `pushed`.
  constexpr std::size_t Piece = 256;
  float high[Piece], low[Piece], pushed[Piece * CYCLEPERIOD_STREAM_VALUES];
  float revised[CYCLEPERIOD_STREAM_VALUES];
  float trusted[Piece];
  const bool inPlace = allInOrder_ && !newestFirst_;
  // The p-th row measured: its values kept and handed to the sink.
  const auto take = [&](std::size_t p, std::int64_t place, const float* all, float isTrusted,
                        bool written) {
    hasValue[slot(p)] = place >= CYCLEPERIOD_WARM_UP_BARS;
    if (!written) {
      float* out = &values[slot(p) * width];
      for (std::size_t k = 0; k < width; ++k)
        out[k] = ValueOf(all, isTrusted, wanted_[k]->selector);
    }
    const RowRef& ref = refs_[rows[p]];
    if (symbol.sink != nullptr) symbol.sink->Take({*ref.piece, *ref.row, place, all, isTrusted});
  };
  std::size_t p = 0;
  try {
    for (std::size_t i = 0; i < count;) {
      p = rowAt(i);
      const BarRow& row = *refs_[rows[p]].row;
      const RowPiece& piece = *refs_[rows[p]].piece;
      if (row.missing) {
        if (symbol.sink != nullptr) symbol.sink->Take({piece, row, -1, nullptr});
        ++i;
        continue;
      }
      std::string_view time = piece.time(row);
      if (symbol.track.Revises(time, row.key)) {
        if (symbol.revisions++ == 0) symbol.firstRevision = row.line;
        const std::int64_t place = symbol.track.Revise(row.high, row.low, revised, trusted[0]);
        take(p, place, revised, trusted[0], false);
        ++i;
        continue;
      }
      const std::optional<TimeKey>* key = &row.key;
      high[0] = row.high;
      low[0] = row.low;
      std::size_t bars = 1;
      for (; bars < Piece && i + bars < count; ++bars) {
        const RowRef& next = refs_[rows[rowAt(i + bars)]];
        const std::string_view nextTime = next.piece->time(*next.row);
        if (next.row->missing || BarTrack::SameTime(time, *key, nextTime, next.row->key)) break;
        high[bars] = next.row->high;
        low[bars] = next.row->low;
        time = nextTime;
        key = &next.row->key;
      }
      const bool together = inPlace && slot(p + bars - 1) - slot(p) == bars - 1;
      float* all = together ? &values[slot(p) * width] : pushed;
      const std::int64_t first =
          symbol.track.Push(high, low, static_cast<std::int32_t>(bars), all, time, *key, trusted);
      for (std::size_t k = 0; k < bars; ++k, ++i) {
        p = rowAt(i);
        take(p, first + static_cast<std::int64_t>(k), all + k * CYCLEPERIOD_STREAM_VALUES,
             trusted[k], together);
      }
    }
  } catch (const DataError& e) {
    return RowError{refs_[rows[p]].row->line, e.what()};
  }
  if (outOfOrder) return outOfOrder;
  symbol.order.Keep();
  symbol.track.Keep();
  return std::nullopt;
}

void SymbolBook::Finish() const {
  // The first error by line.
  const Symbol* first = nullptr;
  for (const Symbol& symbol : symbols_) {
    if (symbol.order.turned() &&
        (first == nullptr || symbol.order.errorLine() < first->order.errorLine()))
      first = &symbol;
  }
  if (first != nullptr) first->order.Finish();
}

std::size_t SymbolBook::revisions() const {
  std::size_t count = 0;
  for (const Symbol& symbol : symbols_) count += symbol.revisions;
  return count;
}

std::size_t SymbolBook::firstRevision() const {
  std::size_t line = 0;
  for (const Symbol& symbol : symbols_) {
    if (symbol.revisions > 0 && (line == 0 || symbol.firstRevision < line))
      line = symbol.firstRevision;
  }
  return line;
}

std::vector<std::int64_t> SymbolBook::BarCounts() const {
  std::vector<std::int64_t> counts;
  for (const Symbol& symbol : symbols_) counts.push_back(symbol.track.bars());
  return counts;
}

}  // namespace cycleperiod::cli

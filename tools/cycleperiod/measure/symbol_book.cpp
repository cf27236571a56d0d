#include "measure/symbol_book.h"

#include <algorithm>
#include <memory>
#include <optional>

#include "jobs.h"
#include "read/data_error.h"

namespace cycleperiod::cli {
namespace {

// About four shards per job, so that the threads' shares even out: a power
// of two, so that a symbol's shard is a few of its number's bits.
std::size_t ShardsFor(unsigned jobs) {
  std::size_t shards = 1;
  while (jobs > 1 && shards < 4 * std::size_t{jobs}) shards *= 2;
  return shards;
}

}  // namespace

SymbolBook::SymbolBook(const InputLayout& layout, std::vector<const SeriesInfo*> wanted,
                       bool newestFirst, unsigned jobs, SinkFor sinkFor,
                       std::optional<double> trustBelow)
    : layout_(&layout),
      wanted_(std::move(wanted)),
      newestFirst_(newestFirst),
      jobs_(jobs),
      trustBelow_(trustBelow),
      shards_(ShardsFor(jobs)),
      sinkFor_(std::move(sinkFor)),
      shardBars_(shards_),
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

void SymbolBook::CountShards(std::size_t piece, const RowPiece& rows, BlockValues& values) {
  std::uint32_t* counts = &counts_[piece * shards_];
  std::fill(counts, counts + shards_, 0);
  for (std::size_t r = pieceAt_[piece]; r < pieceAt_[piece + 1]; ++r) {
    const std::size_t shard = ids_[r] & (shards_ - 1);
    values.group[r] = static_cast<std::uint32_t>(shard);
    values.position[r] = counts[shard]++;
  }
  if (rows.byShard.shards == shards_ && rows.byShard.size == rows.rows.size()) {
    sortedOf_[piece] = &rows.byShard;
  } else if (shards_ > 1) {
    sorted_[piece].Sort(rows.rows.data(), ids_.data() + pieceAt_[piece], rows.rows.size(), shards_);
    sortedOf_[piece] = &sorted_[piece];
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
  sortedOf_.assign(pieces, nullptr);
  if (sorted_.size() < pieces) sorted_.resize(pieces);

  // Each row's symbol, piece by piece on the threads, then the names new
  // to the index added in the file's order (so that symbols are numbered,
  // and their sinks asked for, in the order they first appear).
  std::vector<std::uint8_t> anyNew(pieces);
  RunJobs(pieces, jobs_, [&](std::size_t p) {
    anyNew[p] = FindSymbols(p, block.pieces[p]);
    if (!anyNew[p]) CountShards(p, block.pieces[p], values);
  });
  for (std::size_t p = 0; p < pieces; ++p) {
    if (!anyNew[p]) continue;
    NameRun run;
    for (std::size_t r = pieceAt_[p]; r < pieceAt_[p + 1]; ++r) {
      if (ids_[r] != NewName) continue;
      const std::string_view name = refs_[r].symbol();
      ids_[r] = run.Of(name, [&] { return SymbolOf(name, refs_[r].row->symbolHash); });
    }
    CountShards(p, block.pieces[p], values);
  }
  // A new copy for the reader once the names added since the last make up
  // an eighth of them (a copy per block would cost time in proportion to
  // the symbols, when every block brings new ones).
  if (8 * (index_.size() - publishedSize_) > index_.size()) {
    published_.Publish(std::make_shared<const SymbolIndex>(index_));
    publishedSize_ = index_.size();
  }

  // Each row's place among its shard's rows in the block, in the file's
  // order: each piece's after those of the pieces before it.
  values.values.resize(std::max(values.values.size(), shards_));
  values.hasValue.resize(std::max(values.hasValue.size(), shards_));
  for (std::size_t k = 0; k < shards_; ++k) {
    std::uint32_t total = 0;
    for (std::size_t p = 0; p < pieces; ++p) {
      const std::uint32_t count = counts_[p * shards_ + k];
      counts_[p * shards_ + k] = total;
      total += count;
    }
  }
  RunJobs(pieces, jobs_, [&](std::size_t p) {
    const std::uint32_t* before = &counts_[p * shards_];
    for (std::size_t r = pieceAt_[p]; r < pieceAt_[p + 1]; ++r)
      values.position[r] += before[values.group[r]];
  });

  // Each shard on a thread: its rows taken from the pieces in the file's
  // order (so that the k-th goes to place k), then its symbols one after
  // another, each with its own rows; the first bad row by line is reported.
  std::vector<std::optional<RowError>> errors(shards_);
  RunJobs(shards_, jobs_, [&](std::size_t k) {
    std::vector<Bar>& bars = shardBars_[k];
    std::vector<std::uint32_t>& seen = shardSeen_[k];
    bars.clear();
    seen.clear();
    if (shards_ == 1) {
      // Every row, in order: its place is its row in the block.
      for (std::size_t r = 0; r < rows; ++r) {
        Symbol& symbol = symbols_[ids_[r]];
        if (symbol.rows.empty()) seen.push_back(ids_[r]);
        symbol.rows.push_back(static_cast<std::uint32_t>(r));
      }
    } else {
      std::size_t size = 0;
      for (std::size_t p = 0; p < pieces; ++p)
        size += sortedOf_[p]->at[k + 1] - sortedOf_[p]->at[k];
      bars.reserve(size);
      for (std::size_t p = 0; p < pieces; ++p) {
        const ShardBars& sorted = *sortedOf_[p];
        const char* const text = block.pieces[p].text.data();
        const auto first = static_cast<std::uint32_t>(pieceAt_[p]);
        for (std::size_t i = sorted.at[k]; i < sorted.at[k + 1]; ++i) {
          const ShardBar& bar = sorted.bars[i];
          Symbol& symbol = symbols_[bar.symbol];
          if (symbol.rows.empty()) seen.push_back(bar.symbol);
          symbol.rows.push_back(static_cast<std::uint32_t>(bars.size()));
          bars.push_back(Bar{text + bar.timeAt, bar.timeSize, first + bar.row, bar.key(), bar.high,
                             bar.low, bar.missing});
        }
      }
    }
    const std::size_t size = shards_ == 1 ? rows : bars.size();
    // A row's values are read only when it has them (hasValue), and are
    // written then: they need no filling.
    values.values[k].resize(size * values.width);
    values.hasValue[k].assign(size, 0);
    for (const std::uint32_t id : seen) {
      Symbol& symbol = symbols_[id];
      std::optional<RowError> error =
          shards_ == 1 ? MeasureSymbol(
                             symbol, [this](std::size_t r) { return RowBar(r); }, values.values[k],
                             values.hasValue[k])
                       : MeasureSymbol(
                             symbol, [&bars](std::size_t place) { return bars[place]; },
                             values.values[k], values.hasValue[k]);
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

template <class BarAt>
std::optional<RowError> SymbolBook::CheckOrder(Symbol& symbol, const BarAt& barAt,
                                               std::size_t& checked) {
  const std::vector<std::uint32_t>& rows = symbol.rows;
  const std::size_t n = rows.size();
  const auto tell = [&](std::size_t p) {
    const Bar bar = barAt(rows[p]);
    symbol.order.Next(bar.timeText(), bar.key, refs_[bar.row].line());
  };
  // The keys compared here first: when they run the right way through the
  // block, the order check is told of the first row with one and of the
  // last, which leaves it as being told of every row would (unless the
  // first turns it, against the rows before the block).
  std::size_t first = 0;
  while (first < n && !barAt(rows[first]).key) ++first;
  std::size_t last = first;
  bool inOrder = !symbol.order.turned();
  if (inOrder && first < n) {
    TimeKey previous = *barAt(rows[first]).key;
    for (std::size_t p = first + 1; p < n && inOrder; ++p) {
      const std::optional<TimeKey> key = barAt(rows[p]).key;
      if (!key) continue;
      inOrder = !(newestFirst_ ? previous < *key : *key < previous);
      previous = *key;
      last = p;
    }
  }
  // The rows measured are those before the first out of order, or before
  // the series turned the other way.
  checked = symbol.order.turned() ? 0 : n;
  std::size_t seen = 0;
  try {
    if (inOrder) {
      if (first == n) return std::nullopt;
      seen = first;
      tell(first);
      if (!symbol.order.turned()) {
        if (last != first) tell(seen = last);
        return std::nullopt;
      }
      checked = first;
      seen = first + 1;
    }
    for (; seen < n; ++seen) {
      tell(seen);
      if (symbol.order.turned() && checked == n) checked = seen;
    }
  } catch (const DataError& e) {
    checked = std::min(checked, seen);
    return RowError{symbol.order.errorLine(), e.what()};
  }
  return std::nullopt;
}

template <class BarAt>
std::optional<RowError> SymbolBook::MeasureSymbol(Symbol& symbol, const BarAt& barAt,
                                                  std::vector<float>& values,
                                                  std::vector<std::uint8_t>& hasValue) {
  const std::vector<std::uint32_t>& rows = symbol.rows;
  const std::size_t width = wanted_.size();
  const std::size_t n = rows.size();
  // The p-th row's place in the shard's values.
  const auto slot = [&](std::size_t p) { return std::size_t{rows[p]}; };

  // The times checked in the file's order; the rows measured are those
  // before the first out of order.
  std::size_t checked = 0;
  std::optional<RowError> outOfOrder = CheckOrder(symbol, barAt, checked);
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
    if (symbol.sink != nullptr) {
      const RowRef& ref = refs_[barAt(slot(p)).row];
      symbol.sink->Take({*ref.piece, *ref.row, place, all, isTrusted});
    }
  };
  std::size_t p = 0;
  try {
    for (std::size_t i = 0; i < count;) {
      p = rowAt(i);
      const Bar bar = barAt(slot(p));
      if (bar.missing) {
        if (symbol.sink != nullptr) {
          const RowRef& ref = refs_[bar.row];
          symbol.sink->Take({*ref.piece, *ref.row, -1, nullptr});
        }
        ++i;
        continue;
      }
      std::string_view time = bar.timeText();
      if (symbol.track.Revises(time, bar.key)) {
        if (symbol.revisions++ == 0) symbol.firstRevision = refs_[bar.row].line();
        const std::int64_t place = symbol.track.Revise(bar.high, bar.low, revised, trusted[0]);
        take(p, place, revised, trusted[0], false);
        ++i;
        continue;
      }
      std::optional<TimeKey> key = bar.key;
      high[0] = bar.high;
      low[0] = bar.low;
      std::size_t pushing = 1;
      for (; pushing < Piece && i + pushing < count; ++pushing) {
        const Bar next = barAt(slot(rowAt(i + pushing)));
        const std::string_view nextTime = next.timeText();
        if (next.missing || BarTrack::SameTime(time, key, nextTime, next.key)) break;
        high[pushing] = next.high;
        low[pushing] = next.low;
        time = nextTime;
        key = next.key;
      }
      const bool together = inPlace && slot(p + pushing - 1) - slot(p) == pushing - 1;
      float* all = together ? &values[slot(p) * width] : pushed;
      const std::int64_t first =
          symbol.track.Push(high, low, static_cast<std::int32_t>(pushing), all, time, key, trusted);
      for (std::size_t k = 0; k < pushing; ++k, ++i) {
        p = rowAt(i);
        take(p, first + static_cast<std::int64_t>(k), all + k * CYCLEPERIOD_STREAM_VALUES,
             trusted[k], together);
      }
    }
  } catch (const DataError& e) {
    return RowError{refs_[barAt(slot(p)).row].line(), e.what()};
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

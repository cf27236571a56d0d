#include "measure/symbol_book.h"

#include <algorithm>
#include <limits>
#include <optional>

#include "jobs.h"
#include "read/data_error.h"

namespace cycleperiod::cli {

SymbolBook::SymbolBook(const InputLayout& layout, std::vector<const SeriesInfo*> wanted,
                       bool newestFirst, unsigned jobs, SinkFor sinkFor)
    : layout_(&layout),
      wanted_(std::move(wanted)),
      newestFirst_(newestFirst),
      jobs_(jobs),
      sinkFor_(std::move(sinkFor)) {
  allInOrder_ = wanted_.size() == CYCLEPERIOD_STREAM_VALUES;
  for (std::size_t k = 0; k < wanted_.size(); ++k)
    allInOrder_ = allInOrder_ && wanted_[k]->selector == static_cast<std::int32_t>(k + 1);
}

std::size_t SymbolBook::SymbolOf(std::string_view name, std::uint64_t hash) {
  const auto found = index_.find(Key{name, hash});
  if (found != index_.end()) return found->second;
  const std::string text(name);
  Symbol& symbol =
      symbols_.emplace_back(Symbol{text, OrderCheck(layout_->source, text, newestFirst_),
                                   BarTrack(), sinkFor_ ? sinkFor_(text) : nullptr});
  // The key views the name kept in the symbol, which stays in place.
  index_.emplace(Key{symbol.name, hash}, symbols_.size() - 1);
  return symbols_.size() - 1;
}

void SymbolBook::Measure(const RowBlock& block, BlockValues& values) {
  const std::size_t rows = block.size();
  values.width = wanted_.size();
  values.group.resize(rows);
  values.position.resize(rows);

  // Every row, in the file's order, and its symbol's number (by the hash
  // taken when the row was read; the same name as the row before is the
  // same symbol).
  refs_.clear();
  ids_.clear();
  std::optional<std::string_view> last;
  std::size_t lastId = 0;
  for (const RowPiece& piece : block.pieces) {
    for (const BarRow& row : piece.rows) {
      const RowRef& ref = refs_.emplace_back(RowRef{&piece, &row, refs_.size()});
      const std::string_view name = ref.symbol();
      if (!last || name != *last) {
        last = name;
        lastId = SymbolOf(name, row.symbolHash);
      }
      ids_.push_back(lastId);
    }
  }

  // The rows of each symbol seen in this block, in the file's order.
  for (const std::size_t symbol : seen_) groupOf_[symbol] = 0;
  for (std::vector<std::uint32_t>& group : groups_) group.clear();
  seen_.clear();
  groupOf_.resize(symbols_.size(), 0);
  std::size_t used = 0;
  for (std::size_t r = 0; r < rows; ++r) {
    std::size_t& group = groupOf_[ids_[r]];
    if (group == 0) {
      if (used == groups_.size()) groups_.emplace_back();
      seen_.push_back(ids_[r]);
      group = ++used;
    }
    values.group[r] = static_cast<std::uint32_t>(group - 1);
    values.position[r] = static_cast<std::uint32_t>(groups_[group - 1].size());
    groups_[group - 1].push_back(static_cast<std::uint32_t>(r));
  }
  values.values.resize(std::max(values.values.size(), used));
  values.hasValue.resize(std::max(values.hasValue.size(), used));

  // Each symbol on its own, runs of neighbouring symbols on one thread (in
  // a table sorted by time their rows share the processor's cache lines);
  // the first bad row by line is reported.
  std::vector<std::optional<RowError>> errors(used);
  const std::size_t runs = std::min<std::size_t>(used, 4 * std::size_t{jobs_});
  RunJobs(runs, jobs_, [&](std::size_t k) {
    for (std::size_t g = k * used / runs; g < (k + 1) * used / runs; ++g) {
      errors[g] =
          MeasureSymbol(symbols_[seen_[g]], groups_[g], values.values[g], values.hasValue[g]);
    }
  });
  const RowError* first = block.error();
  for (const std::optional<RowError>& error : errors) {
    if (error && (first == nullptr || error->line < first->line)) first = &*error;
  }
  if (first != nullptr) throw DataError(first->message);
}

std::optional<RowError> SymbolBook::MeasureSymbol(Symbol& symbol,
                                                  const std::vector<std::uint32_t>& rows,
                                                  std::vector<float>& values,
                                                  std::vector<std::uint8_t>& hasValue) {
  const std::size_t width = wanted_.size();
  const std::size_t n = rows.size();
  values.assign(n * width, std::numeric_limits<float>::quiet_NaN());
  hasValue.assign(n, 0);

  // The times checked in the file's order, up to the first out of order.
  std::optional<RowError> outOfOrder;
  std::size_t checked = 0;
  try {
    for (; checked < n; ++checked) {
      const RowRef& ref = refs_[rows[checked]];
      symbol.order.Next(ref.piece->time(*ref.row), ref.row->key, ref.row->line);
    }
  } catch (const DataError& e) {
    outOfOrder = RowError{refs_[rows[checked]].row->line, e.what()};
  }
  // Newest first, the rows are measured from the oldest bar, once all are
  // in order; else those before the first row out of order.
  if (newestFirst_ && outOfOrder) return outOfOrder;
  const std::size_t count = newestFirst_ ? n : checked;
  const auto rowAt = [&](std::size_t i) { return newestFirst_ ? n - 1 - i : i; };

  // Runs of new bars pushed at once, a piece at a time: each ends at a
  // revision or a row left out. The values go straight into the rows when
  // they are the ten in order, oldest first; else through `pushed`.
  constexpr std::size_t Piece = 256;
  float high[Piece], low[Piece], pushed[Piece * CYCLEPERIOD_STREAM_VALUES];
  float revised[CYCLEPERIOD_STREAM_VALUES];
  const bool inPlace = allInOrder_ && !newestFirst_;
  // The p-th row measured: its values kept and handed to the sink.
  const auto take = [&](std::size_t p, std::int64_t place, const float* all, bool written) {
    hasValue[p] = place >= CYCLEPERIOD_WARM_UP_BARS;
    if (!written) {
      float* out = &values[p * width];
      for (std::size_t k = 0; k < width; ++k) out[k] = all[wanted_[k]->selector - 1];
    }
    const RowRef& ref = refs_[rows[p]];
    if (symbol.sink != nullptr) symbol.sink->Take({*ref.piece, *ref.row, place, all});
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
        take(p, symbol.track.Revise(row.high, row.low, revised), revised, false);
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
      float* all = inPlace ? &values[p * width] : pushed;
      const std::int64_t first =
          symbol.track.Push(high, low, static_cast<std::int32_t>(bars), all, time, *key);
      for (std::size_t k = 0; k < bars; ++k, ++i) {
        p = rowAt(i);
        take(p, first + static_cast<std::int64_t>(k), all + k * CYCLEPERIOD_STREAM_VALUES, inPlace);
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

}  // namespace cycleperiod::cli

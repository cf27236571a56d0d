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
      sinkFor_(std::move(sinkFor)) {}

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
  values.assign(rows.size() * width, std::numeric_limits<float>::quiet_NaN());
  hasValue.assign(rows.size(), 0);
  // The last measured row's values; none before the first (a row left out
  // writes none).
  float all[CYCLEPERIOD_STREAM_VALUES];
  std::fill(std::begin(all), std::end(all), std::numeric_limits<float>::quiet_NaN());
  // The symbol's p-th row of the block: its time checked, then measured
  // and handed to the symbol's sink.
  const auto check = [&](std::size_t p) {
    const RowRef& ref = refs_[rows[p]];
    symbol.order.Next(ref.piece->time(*ref.row), ref.row->key, ref.row->line);
  };
  const auto step = [&](std::size_t p) {
    const RowRef& ref = refs_[rows[p]];
    std::int64_t place = -1;
    if (!ref.row->missing) {
      place = symbol.track.Step(ref.piece->time(*ref.row), ref.row->key, ref.row->high,
                                ref.row->low, all);
      hasValue[p] = place >= CYCLEPERIOD_WARM_UP_BARS;
      float* out = &values[p * width];
      for (std::size_t k = 0; k < width; ++k) out[k] = all[wanted_[k]->selector - 1];
    }
    if (symbol.sink != nullptr)
      symbol.sink->Take({*ref.piece, *ref.row, place, place >= 0 ? all : nullptr});
  };
  std::size_t p = 0;
  try {
    if (newestFirst_) {
      // Checked in the file's order, measured from the oldest bar.
      for (; p < rows.size(); ++p) check(p);
      while (p-- > 0) step(p);
    } else {
      for (; p < rows.size(); ++p) {
        check(p);
        step(p);
      }
    }
  } catch (const DataError& e) {
    return RowError{refs_[rows[p]].row->line, e.what()};
  }
  symbol.order.Keep();
  symbol.track.Keep();
  return std::nullopt;
}

}  // namespace cycleperiod::cli

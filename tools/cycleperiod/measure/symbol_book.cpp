#include "measure/symbol_book.h"

#include <limits>
#include <optional>

#include "jobs.h"
#include "read/data_error.h"

namespace cycleperiod::cli {

SymbolBook::SymbolBook(const InputLayout& layout, std::vector<const SeriesInfo*> wanted,
                       bool newestFirst, bool keepTables, unsigned jobs)
    : layout_(&layout),
      wanted_(std::move(wanted)),
      newestFirst_(newestFirst),
      keepTables_(keepTables),
      jobs_(jobs) {}

std::size_t SymbolBook::SymbolOf(std::string_view name) {
  key_.assign(name);
  const auto found = index_.find(key_);
  if (found != index_.end()) return found->second;
  Symbol& symbol = symbols_.emplace_back(
      Symbol{key_, OrderCheck(layout_->source, key_, newestFirst_), BarTrack(), PriceTable()});
  symbol.table.timeName = layout_->columns.timeName;
  symbol.table.newestFirst = newestFirst_;
  index_.emplace(key_, symbols_.size() - 1);
  return symbols_.size() - 1;
}

void SymbolBook::Measure(const RowBlock& block, BlockValues& values) {
  const std::size_t rows = block.size();
  values.width = wanted_.size();
  values.values.assign(rows * values.width, std::numeric_limits<float>::quiet_NaN());
  values.hasValue.assign(rows, 0);

  // The rows of each symbol seen in this block, in the file's order.
  std::vector<std::size_t>& seen = seen_;  // symbol numbers, in the order of `groups`
  std::vector<std::vector<RowRef>>& groups = groups_;
  std::vector<std::size_t>& groupOf = groupOf_;
  for (const std::size_t symbol : seen) groupOf[symbol] = 0;
  for (std::vector<RowRef>& group : groups) group.clear();
  seen.clear();
  std::size_t used = 0, index = 0, group = 0;
  std::optional<std::string_view> lastName;
  for (const RowPiece& piece : block.pieces) {
    for (const BarRow& row : piece.rows) {
      const std::string_view name = piece.symbol(row);
      if (!lastName || name != *lastName) {
        lastName = name;
        const std::size_t symbol = SymbolOf(name);
        groupOf.resize(symbols_.size(), 0);
        if (groupOf[symbol] == 0) {
          if (used == groups.size()) groups.emplace_back();
          seen.push_back(symbol);
          groupOf[symbol] = ++used;
        }
        group = groupOf[symbol] - 1;
      }
      groups[group].push_back({&piece, &row, index++});
    }
  }

  // Each symbol on its own; the first bad row by line is reported.
  std::vector<std::optional<RowError>> errors(used);
  RunJobs(used, jobs_,
          [&](std::size_t g) { errors[g] = MeasureSymbol(symbols_[seen[g]], groups[g], values); });
  const RowError* first = block.error();
  for (const std::optional<RowError>& error : errors) {
    if (error && (first == nullptr || error->line < first->line)) first = &*error;
  }
  if (first != nullptr) throw DataError(first->message);
}

std::optional<RowError> SymbolBook::MeasureSymbol(Symbol& symbol, const std::vector<RowRef>& rows,
                                                  BlockValues& values) {
  for (const RowRef& ref : rows) {
    try {
      symbol.order.Next(ref.piece->time(*ref.row), ref.row->key, ref.row->line);
      if (keepTables_) symbol.table.Append(*ref.piece, *ref.row);
    } catch (const DataError& e) {
      return RowError{ref.row->line, e.what()};
    }
  }
  symbol.order.Keep();
  float all[CYCLEPERIOD_STREAM_VALUES];
  const auto step = [&](const RowRef& ref) {
    if (ref.row->missing) return;
    const std::int64_t place =
        symbol.track.Step(ref.piece->time(*ref.row), ref.row->high, ref.row->low, all);
    values.hasValue[ref.index] = place >= CYCLEPERIOD_WARM_UP_BARS;
    float* out = &values.values[ref.index * values.width];
    for (std::size_t k = 0; k < wanted_.size(); ++k) out[k] = all[wanted_[k]->selector - 1];
  };
  if (newestFirst_) {
    for (auto ref = rows.rbegin(); ref != rows.rend(); ++ref) step(*ref);
  } else {
    for (const RowRef& ref : rows) step(ref);
  }
  symbol.track.Keep();
  return std::nullopt;
}

}  // namespace cycleperiod::cli

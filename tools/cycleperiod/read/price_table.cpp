/*
 * Builds one PriceTable from CSV text: each row a BlockReader yields passes an OrderCheck, then
 * Append stores its prices, time text and kept fields, the texts end to end with end offsets that
 * CopyTexts copies out a range at a time.
 */
#include "read/price_table.h"

#include <limits>

#include "read/block_reader.h"
#include "read/order_check.h"

namespace cycleperiod::cli {

void PriceTable::Append(const RowPiece& piece, const BarRow& row, bool candles) {
  if (size() >= static_cast<std::size_t>(std::numeric_limits<int32_t>::max()))
    throw DataError("more bars than a table holds (2147483647)");
  high.push_back(row.high);
  low.push_back(row.low);
  if (candles) {
    open.push_back(row.open);
    close.push_back(row.close);
  }
  // Skip flags start only at the first missing bar, filled with zeros for the bars before it: a
  // first missing bar at size 3 gives 0, 0, then 1.
  if (row.missing && skipped.empty()) skipped.assign(size() - 1, 0);
  if (!skipped.empty()) skipped.push_back(row.missing ? 1 : 0);
  if (hasTime()) {
    timeText += piece.time(row);
    timeEnds.push_back(timeText.size());
    // Only rows with a time key add one, so keys can be shorter than the rows.
    if (row.key) keys.push_back(*row.key);
  }
  if (!keptColumns.empty()) {
    keptText += piece.keptFields(row);
    keptEnds.push_back(keptText.size());
  }
}

void CopyTexts(const std::string& text, const std::vector<std::size_t>& ends, std::size_t begin,
               std::size_t end, bool reversed, std::string& outText,
               std::vector<std::size_t>& outEnds) {
  outEnds.reserve(outEnds.size() + (end - begin));
  for (std::size_t k = begin; k < end; ++k) {
    // Reversed, k from begin walks rows end - 1 down to begin: begin 2, end 5 copies rows 4, 3, 2.
    const std::size_t row = reversed ? end - 1 - (k - begin) : k;
    const std::size_t from = row == 0 ? 0 : ends[row - 1];
    outText.append(text, from, ends[row] - from);
    outEnds.push_back(outText.size());
  }
}

PriceTable ReadPrices(std::string_view text, const std::string& source,
                      const ReadOptions& options) {
  return ReadPrices(TextInput::FromText(text), source, options);
}

PriceTable ReadPrices(std::unique_ptr<TextInput> input, const std::string& source,
                      const ReadOptions& options) {
  BlockReader reader(std::move(input), source, options, false, 1);
  PriceTable table;
  table.newestFirst = options.newestFirst;
  table.timeName = reader.layout().columns.timeName;
  if (options.keepColumns) table.keptColumns = reader.layout().header;
  OrderCheck order(source, "", options.newestFirst, true);
  const bool candles = reader.layout().columns.open.has_value();
  RowBlock block;
  while (reader.Next(block)) {
    for (const RowPiece& piece : block.pieces) {
      for (const BarRow& row : piece.rows) {
        order.Next(piece.time(row), row.key, piece.line(row));
        table.Append(piece, row, candles);
      }
    }
    // A block's rows are order-checked and appended before its error is thrown.
    if (const RowError* error = block.error()) throw DataError(error->message);
  }
  order.Finish();
  if (table.size() == 0) throw DataError(source + ": no price bars after the header row");
  return table;
}

}  // namespace cycleperiod::cli

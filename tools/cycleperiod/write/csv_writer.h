// Writes the rows and the computed series as CSV: the time column first (if
// any), the symbol column second (if any), high, low, and one column per
// series, empty where a bar has no value (the warm-up bars, and bars left
// out, whose missing prices are empty too).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "measure/block_values.h"
#include "measure/measure.h"
#include "read/bar_rows.h"
#include "read/price_table.h"
#include "write/byte_sink.h"

namespace cycleperiod::cli {

// Appends the shortest text that reads back as the same float; infinities
// and NaN as inf, -inf and nan.
void AppendFloat(std::string& out, float value);

// Appends the header row. An empty name leaves its column out.
void AppendCsvHeader(std::string& out, std::string_view timeName, std::string_view symbolName,
                     const std::vector<const SeriesInfo*>& series);

// Appends the header row of --keep-columns: the input's columns, then the
// series.
void AppendKeptHeader(std::string& out, const std::vector<std::string>& columns,
                      const std::vector<const SeriesInfo*>& series);

// Writes the header and one row per bar of a table, in the table's order.
void WriteCsv(ByteSink& sink, const PriceTable& table, const Measurement& measurement);

// Writes the rows of a measured block from its row `from` on, in the file's
// order, formatted on up to `jobs` threads into the room that `texts` keep
// from call to call (their sizes are that room, not the rows').
void WriteRows(ByteSink& sink, const InputLayout& layout, const RowBlock& block,
               const BlockValues& values, unsigned jobs, std::vector<std::string>& texts,
               std::size_t from = 0);

// The fields that WriteRows writes for a row before its series: its time,
// symbol, high and low, as the layout has them (with --keep-columns, its
// fields as they came).
std::string BarFields(const InputLayout& layout, const RowPiece& piece, const BarRow& row);

}  // namespace cycleperiod::cli

// Writes the price table and the computed series as CSV.
#pragma once

#include <string>

#include "measure/measure.h"
#include "read/price_table.h"
#include "write/byte_sink.h"

namespace cycleperiod::cli {

// Appends the shortest text that reads back as the same float; infinities
// and NaN as inf, -inf and nan.
void AppendFloat(std::string& out, float value);

// Writes the header and one row per bar, in the table's order: the time (if
// any), high, low, and one column per series, empty where a bar has no
// value (the warm-up bars, and bars left out, whose missing prices are
// empty too).
void WriteCsv(ByteSink& sink, const PriceTable& table, const Measurement& measurement);

}  // namespace cycleperiod::cli

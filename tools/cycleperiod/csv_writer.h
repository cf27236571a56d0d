// Writes the price table and the computed series as CSV.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "csv_reader.h"
#include "series.h"

namespace cycleperiod::cli {

// Appends the shortest text that reads back as the same float; infinities
// and NaN as inf, -inf and nan.
void AppendFloat(std::string& out, float value);

// Writes the header and one row per bar: the date (if any), high, low, and
// one column per series, empty where a bar has no value. False when the
// stream reports an error.
bool WriteCsv(std::FILE* stream, const PriceTable& table, const std::vector<Series>& series);

}  // namespace cycleperiod::cli

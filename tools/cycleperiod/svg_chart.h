// Draws the price and the computed series as a self-contained SVG chart.
#pragma once

#include <string>
#include <vector>

#include "csv_reader.h"
#include "series.h"

namespace cycleperiod::cli {

// The chart: the price (high-low band and median) on top, each series in
// a panel of its own below, on one time axis. Long inputs are drawn as the
// minimum and maximum of the bars under each pixel column.
std::string RenderChart(const PriceTable& table, const std::vector<Series>& series,
                        const std::string& title);

}  // namespace cycleperiod::cli

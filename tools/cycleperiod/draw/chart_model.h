// One chart, laid out and reduced to pixel columns, ready for a renderer:
// the price (high-low band and median) on top, each series in a panel of
// its own below, on one time axis.
#pragma once

#include <string>
#include <vector>

#include "draw/time_axis.h"
#include "draw/value_axis.h"
#include "measure/measure.h"
#include "read/price_table.h"

namespace cycleperiod::cli {

struct LegendEntry {
  std::string name;
  std::string color;
  bool band;  // drawn as a filled swatch, not a line
};

// The area between two column sets.
struct Band {
  std::vector<Column> upper, lower;
  std::string color;
};

// A line through the columns, broken where a column has nothing to draw.
struct Line {
  std::vector<Column> columns;
  std::string color;
};

struct Panel {
  double top = 0, height = 0;  // in pixels
  double lo = 0, hi = 1;       // the value range drawn
  std::vector<ValueTick> ticks;
  std::vector<LegendEntry> legend;
  std::vector<Band> bands;
  std::vector<Line> lines;

  double Y(double v) const { return top + height - (v - lo) / (hi - lo) * height; }
};

struct ChartModel {
  double width = 0, height = 0;
  double left = 0, plotWidth = 0;  // the plotting area across
  std::string title, subtitle;
  std::size_t bars = 0, columns = 0;
  std::vector<TimeTick> timeTicks;
  double timeLabelY = 0;
  std::vector<Panel> panels;

  double X(std::size_t column) const {
    return left + (static_cast<double>(column) + 0.5) * plotWidth / static_cast<double>(columns);
  }
  double XOfBar(std::size_t bar) const {
    return left + (static_cast<double>(bar) + 0.5) * plotWidth / static_cast<double>(bars);
  }
};

// Builds the chart of a measured table. `title` may hold any bytes.
ChartModel BuildChart(const PriceTable& table, const Measurement& measurement,
                      const std::string& title);

}  // namespace cycleperiod::cli

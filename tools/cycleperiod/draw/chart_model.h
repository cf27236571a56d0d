// One chart, laid out and reduced to pixel columns, ready for a renderer
// (SVG, PNG through the SVG, or the interactive page): the price on top,
// each series in a panel of its own below, on one time axis.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "draw/chart_bars.h"
#include "draw/chart_style.h"
#include "draw/time_axis.h"
#include "draw/value_axis.h"
#include "draw/walk_shares.h"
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

// A series' newest value, tagged at the right edge of its panel.
struct LastValue {
  double value;
  std::string label, color;
};

// A level drawn across a panel as a labelled line.
struct LevelLine {
  double value;
  std::string label, color;
};

struct Candle {
  std::size_t bar;
  double open, high, low, close;
};

// The bars of one drawn series as they are, for the interactive page,
// which reduces them to pixel columns at every zoom itself.
struct Track {
  enum class Role { Upper, Lower, Line, Hidden };  // band edges, a line, legend only
  std::string name, color;
  Role role;
  std::vector<float> values;  // NaN where a bar has nothing to draw
};

struct Panel {
  enum class Kind { Price, Series };
  Kind kind = Kind::Series;
  std::string title;           // of the page's panel; the legend names the lines
  double top = 0, height = 0;  // in pixels
  double lo = 0, hi = 1;       // the value range drawn
  std::vector<ValueTick> ticks;
  std::vector<LegendEntry> legend;
  std::string note;  // values past the range, when there are any
  std::vector<Band> bands;
  std::vector<Line> lines;
  std::vector<Candle> candles;  // drawn instead of the band and the median
  // Columns with values above or below the range, marked at the edge.
  std::vector<std::size_t> above, below;
  std::vector<Track> tracks;  // only when the bars are kept
  std::vector<LastValue> lastValues;
  std::vector<LevelLine> levels;
  bool untrustedShaded = false;  // the chart's untrusted bars are shaded here

  double Y(double v) const { return top + height - (v - lo) / (hi - lo) * height; }
};

constexpr double DefaultChartWidth = 1200;

struct ChartOptions {
  std::string title;  // may hold any bytes
  double width = DefaultChartWidth;
  double height = 0;  // 0: each panel at its natural height
  // The smoothed period of each row, to find the bars that have no cycle
  // measured yet (no settling span when null), and the signal-to-noise
  // figure of each row, to find those whose cycle is not to be trusted (no
  // trust shading when null).
  const std::vector<float>* smoothPeriod = nullptr;
  const std::vector<float>* snr = nullptr;
  bool trust = true;                   // shade the bars under the threshold
  double trustBelow = TrustDefaultDb;  // the threshold, in decibels
  bool keepBars = false;               // fill the panels' tracks
  std::size_t firstRow = 0;            // the row of the table's first bar in the file
};

// Where the period's cycle is not to be trusted: the bars whose
// signal-to-noise figure is under the threshold.
struct Trust {
  double threshold = 0;  // in use: the one asked for, or raised over the floor
  double asked = 0;
  double floor = 0;  // what flat bars of the chart's median range read
  std::vector<Span> untrusted;
  std::string legend;
};

struct ChartModel {
  ChartStyle style;
  double width = 0, height = 0;
  double left = 0, plotWidth = 0;  // the plotting area across
  std::string title, subtitle;
  std::size_t bars = 0, columns = 0;
  std::size_t firstRow = 0;  // the row of the first bar in the file, counted from 0
  std::vector<TimeTick> timeTicks;
  std::size_t timeTicksWanted = 0;  // the most ticks asked of the time axis
  double timeLabelY = 0;
  Span warmUp;    // the first bars, which get no value at all
  Span settling;  // measured, but no cycle yet: the smoothed period under ShortestCycle
  std::optional<Trust> trust;
  bool candles = false;  // the price's opens and closes are kept: candlesticks where there is room
  std::vector<std::string> times;  // of each bar, when kept and the table has them
  std::vector<TimeMark> marks;     // every bar where a time unit changes, when kept
  std::vector<Panel> panels;

  double X(std::size_t column) const {
    return left + (static_cast<double>(column) + 0.5) * plotWidth / static_cast<double>(columns);
  }
  double XOfBar(std::size_t bar) const {
    return left + (static_cast<double>(bar) + 0.5) * plotWidth / static_cast<double>(bars);
  }
  double BarWidth() const { return plotWidth / static_cast<double>(bars); }
};

// The smallest and largest sizes a chart of `panels` panels may be given.
constexpr double MinChartWidth = 400;
constexpr double MaxChartSide = 8000;  // a PNG of 8000 x 8000 pixels takes 256 MB
double MinChartHeight(std::size_t panels);

// The most bars of a chart `width` pixels wide drawn as candlesticks, and
// the most time texts its axis needs kept (a few per pixel).
std::size_t MostCandleBars(double width);
std::size_t MostTimeTexts(double width);

// Every bar of a measured table, oldest first, whatever the order of the
// table's rows (the settling span from `smoothPeriod`, when there is one;
// the trust from `snr`, when there is one).
ChartBars ChartBarsOf(const PriceTable& table, const Measurement& measurement,
                      const std::vector<float>* smoothPeriod,
                      const std::vector<float>* snr = nullptr);

// The share of a random walk's bars, in percent, whose signal-to-noise
// figure reaches `db` (at prices where the measure's floor is far below).
double WalkShareAbove(double db);

// Builds the chart of measured bars (every bar is drawn);
// `options.smoothPeriod` and `options.snr` are not used: the bars carry
// their settling span and their signal-to-noise figures.
ChartModel BuildChart(const ChartBars& bars, const ChartOptions& options);

// Builds the chart of a measured table (every row of it is drawn).
// Bars are drawn oldest first, whatever the order of the table's rows.
ChartModel BuildChart(const PriceTable& table, const Measurement& measurement,
                      const ChartOptions& options);

// The same at the default size, with a title only.
inline ChartModel BuildChart(const PriceTable& table, const Measurement& measurement,
                             const std::string& title) {
  ChartOptions options;
  options.title = title;
  return BuildChart(table, measurement, options);
}

}  // namespace cycleperiod::cli

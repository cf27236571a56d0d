// One chart, laid out and reduced to pixel columns, ready for a renderer
// (SVG, PNG through the SVG, or the interactive page): the price on top,
// each series in a panel of its own below, on one time axis.
#pragma once

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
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
  // A line, a dashed line, a filled or a hollow box; None: a note.
  enum class Swatch { Line, Dashed, Band, Hollow, None };
  LegendEntry(std::string name_, std::string color_, Swatch swatch_ = Swatch::Line)
      : name(std::move(name_)), color(std::move(color_)), swatch(swatch_) {}
  std::string name;
  std::string color;
  Swatch swatch = Swatch::Line;
  // Where the static chart puts it: the row of its first line (0 the
  // highest), its left end, and its name wrapped to the plot's width.
  int row = 0;
  double x = 0;
  std::vector<std::string> lines;
};

// The area between two column sets.
struct Band {
  std::vector<Column> upper, lower;
  std::string color;
};

// A line through the columns, broken where a column has nothing to draw;
// faded (thin, dashed, pale) where the cycle is not to be trusted.
struct Line {
  std::vector<Column> columns;
  std::string color;
  bool faded = false;
};

// A series' newest value, tagged at the right edge of its panel: the value,
// and below it what qualifies it (the period in time, "not trusted").
struct LastValue {
  LastValue(double value_, std::string label_, std::string color_,
            std::vector<std::string> notes_ = {})
      : value(value_),
        label(std::move(label_)),
        color(std::move(color_)),
        notes(std::move(notes_)) {}
  double value;
  std::string label, color;
  std::vector<std::string> notes;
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
  bool faded = false;         // drawn faded where the cycle is not to be trusted
};

struct Panel {
  enum class Kind { Price, Series };
  Kind kind = Kind::Series;
  std::string title;           // of the page's panel; the legend names the lines
  double top = 0, height = 0;  // in pixels
  double lo = 0, hi = 1;       // the value range drawn
  std::vector<ValueTick> ticks;
  std::vector<LegendEntry> legend;        // the note last, when there is one
  std::vector<LegendEntry> candleLegend;  // the page's, while it draws candlesticks
  int legendRows = 1;
  std::string note;  // values past the range, when there are any
  int decimals = 0;  // of its tags and read-out values; -1: exponent form
  bool log = false;  // a logarithmic value axis (lo and hi above zero)
  std::vector<Band> bands;
  std::vector<Line> lines;
  std::vector<Candle> candles;  // drawn instead of the band and the median
  // Columns with values above or below the range, marked at the edge.
  std::vector<std::size_t> above, below;
  std::vector<Track> tracks;  // only when the bars are kept
  std::vector<LastValue> lastValues;
  std::vector<LevelLine> levels;
  bool untrustedShaded = false;  // the chart's untrusted bars are shaded here
  bool period = false;           // its values are periods in bars

  double Y(double v) const {
    if (log) return top + height - std::log(v / lo) / std::log(hi / lo) * height;
    return top + height - (v - lo) / (hi - lo) * height;
  }
};

constexpr double DefaultChartWidth = 1200;

struct ChartOptions {
  std::string title;  // may hold any bytes
  double width = DefaultChartWidth;
  double height = 0;  // 0: each panel at its natural height
  // The smoothed period of each row, to find the bars that have no cycle
  // measured yet (no settling span when null); whether each row is trusted,
  // as the stream library's trust rule gives it, for the trust shading; or,
  // without it, the signal-to-noise figure of each row, and the rule is run
  // over the table (no trust shading when both are null).
  const std::vector<float>* smoothPeriod = nullptr;
  const std::vector<float>* snr = nullptr;
  const std::vector<float>* trusted = nullptr;
  bool trust = true;                   // shade the bars under the threshold
  double trustBelow = TrustDefaultDb;  // the threshold, in decibels
  bool keepBars = false;               // fill the panels' tracks
  bool logPrice = false;               // the price on a logarithmic scale
  std::size_t firstRow = 0;            // the row of the table's first bar in the file
};

// Where the period's cycle is not to be trusted: the bars whose
// signal-to-noise figure is under the threshold.
struct Trust {
  double threshold = 0;  // in use: the one asked for, or raised over the floor
  double asked = 0;
  double floor = 0;             // what flat bars of the chart's median range read
  std::vector<Span> untrusted;  // after the settling span, oldest first
  std::string legend;
  std::string reason;  // why a bar is not to be trusted, in its tag (the rule's words)

  bool Trusted(std::size_t bar) const;
};

struct ChartModel {
  ChartStyle style;
  double width = 0, height = 0;
  double left = 0, plotWidth = 0;  // the plotting area across
  double right = 0;                // the room right of it, for the tags
  std::string title, subtitle;
  // Where they are drawn, and at what sizes: smaller where the picture is
  // too narrow for them.
  double titleX = 0, titleFontSize = 0, subtitleFontSize = 0;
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
  // The time of a bar, where the bars are evenly spaced within sessions
  // shorter than a day.
  std::optional<double> barSeconds;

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
// the trust from `trusted`, or else, with `snr`, from the trust rule run
// over the table at `trustBelow`).
ChartBars ChartBarsOf(const PriceTable& table, const Measurement& measurement,
                      const std::vector<float>* smoothPeriod,
                      const std::vector<float>* snr = nullptr,
                      const std::vector<float>* trusted = nullptr,
                      double trustBelow = TrustDefaultDb);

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

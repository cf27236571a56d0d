/*
 * Renders a price table and its measured series as one SVG document: a title, a price panel with
 * the high-low band and the median line, then one panel per series stacked below it, and time
 * labels at the foot. RenderChart sizes the page from the number of panels and builds a Chart,
 * which holds the growing SVG text, the time axis and the ticks. For each panel it reduces bars to
 * pixel columns with TimeAxis::Reduce, picks a value range and draws inside a clipped group. Panel
 * opens that group, so each Panel call must be closed by EndPanel before the next panel starts,
 * and Finish must come last.
 */
#include "svg_chart.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>

namespace cycleperiod::cli {
namespace {

// Page layout in pixels; the plot is 1200 - 72 - 24 = 1104 pixels wide, which also caps the number
// of columns.
constexpr double Width = 1200;
constexpr double Left = 72;
constexpr double Right = 24;
constexpr double PlotWidth = Width - Left - Right;
constexpr double TitleHeight = 58;
constexpr double PricePanelHeight = 300;
constexpr double SeriesPanelHeight = 150;
constexpr double PanelGap = 34;
constexpr double AxisHeight = 34;

constexpr const char* BandColor = "#c9d6e8";
constexpr const char* MedianColor = "#1f3b63";
// Series i takes colour i mod 10, so an eleventh series reuses the first colour.
constexpr const char* SeriesColors[] = {"#c0392b", "#1f77b4", "#2ca02c", "#8e44ad", "#d35400",
                                        "#17a2a2", "#7f7f7f", "#b8860b", "#2c3e50", "#d63384"};

// One decimal, the precision of every coordinate and size in the output.
std::string Number(double v) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.1f", v);
  return buffer;
}

// Text and attribute values go through here; attributes are written in double quotes, so escaping
// the double quote keeps a title from ending one.
std::string Escape(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        // Control characters have no place in XML text.
        if (static_cast<unsigned char>(c) >= 0x20 || c == '\t') out += c;
    }
  }
  return out;
}

// One pixel column of a series: the least and greatest drawable value of
// the bars under it, if any.
struct Column {
  // An empty column has min above max, so drawn() stays false until the first Add; after one
  // value, min equals max.
  double min = std::numeric_limits<double>::infinity();
  double max = -std::numeric_limits<double>::infinity();
  bool drawn() const { return min <= max; }
  void Add(double v) {
    min = std::min(min, v);
    max = std::max(max, v);
  }
};

// The bars are spread over at most one column per pixel.
class TimeAxis {
 public:
  // With 3000 bars there are 1104 columns; with 500 bars there are 500, one per bar.
  explicit TimeAxis(std::size_t bars)
      : bars_(bars), columns_(std::min<std::size_t>(bars, static_cast<std::size_t>(PlotWidth))) {}
  std::size_t columns() const { return columns_; }
  // Bar 2999 of 3000 over 1104 columns gives 2999*1104/3000 = 1103.6, truncated to 1103, so every
  // bar falls below columns_.
  std::size_t ColumnOf(std::size_t bar) const { return bar * columns_ / bars_; }
  double X(std::size_t column) const {
    return Left + (static_cast<double>(column) + 0.5) * PlotWidth / static_cast<double>(columns_);
  }
  // The centre of a bar's own slot, used for ticks, so grid lines sit at bars and not at column
  // centres.
  double XOfBar(std::size_t bar) const {
    return Left + (static_cast<double>(bar) + 0.5) * PlotWidth / static_cast<double>(bars_);
  }

  // Each column keeps the least and greatest value of its bars; bars where valueOf gives nullopt
  // are skipped, so a column with none stays undrawn and breaks the line.
  template <typename ValueOf>
  std::vector<Column> Reduce(ValueOf valueOf) const {
    std::vector<Column> columns(columns_);
    for (std::size_t bar = 0; bar < bars_; ++bar) {
      if (const std::optional<double> v = valueOf(bar)) columns[ColumnOf(bar)].Add(*v);
    }
    return columns;
  }

 private:
  std::size_t bars_;
  std::size_t columns_;
};

// The value range of a panel, with ticks at round numbers.
struct Scale {
  double lo = 0, hi = 1;
  double top = 0, height = 0;
  // lo maps to the panel's bottom and hi to its top, since SVG y grows downward: with lo 0, hi 10,
  // top 100 and height 150, 10 gives 100 and 0 gives 250.
  double Y(double v) const { return top + height - (v - lo) / (hi - lo) * height; }
};

// Rounds range/ticks up to 1, 2, 2.5, 5 or 10 times its power of ten: a range of 1000 over 8 ticks
// gives 125, magnitude 100, step 200.
double NiceStep(double range, int ticks) {
  const double rough = range / ticks;
  const double magnitude = std::pow(10.0, std::floor(std::log10(rough)));
  for (double m : {1.0, 2.0, 2.5, 5.0, 10.0}) {
    if (m * magnitude >= rough) return m * magnitude;
  }
  return 10 * magnitude;
}

// The range of a series: all of it, unless a few spikes (ratios near a zero
// denominator) would flatten the rest; then the middle 99 percent.
std::pair<double, double> ValueRange(std::vector<double> values) {
  // Takes the values by copy, since nth_element reorders them.
  if (values.empty()) return {0, 1};
  const auto [minAt, maxAt] = std::minmax_element(values.begin(), values.end());
  double lo = *minAt, hi = *maxAt;
  const auto nth = [&](std::size_t k) {
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(k), values.end());
    return values[k];
  };
  // The values at rank size/200 from each end: with 1000 values, ranks 5 and 994.
  const double innerLo = nth(values.size() / 200);
  const double innerHi = nth(values.size() - 1 - values.size() / 200);
  // The full range is replaced only when it is over four times the inner one, and only when the
  // inner range is not zero.
  if (hi - lo > 4 * (innerHi - innerLo) && innerHi > innerLo) {
    lo = innerLo;
    hi = innerHi;
  }
  // An all-equal series would make Scale::Y divide by zero, so it is widened by 0.5 each way; then
  // 5 percent padding follows, turning 10..20 into 9.5..20.5.
  if (hi - lo < 1e-12 * std::max(1.0, std::fabs(hi))) {
    lo -= 0.5;
    hi += 0.5;
  }
  const double pad = (hi - lo) * 0.05;
  return {lo - pad, hi + pad};
}

std::string TickLabel(double v, double step) {
  // Decimals come from the step's power of ten, so step 0.5 gives one decimal and step 20 gives
  // none; the 1e-9 keeps rounding in log10 of an exact power of ten from adding a decimal.
  const int decimals = std::max(0, static_cast<int>(-std::floor(std::log10(step) + 1e-9)));
  char buffer[32];
  // Grid values are summed step by step, so a value within step/1e6 of zero is printed as 0 rather
  // than as a tiny negative.
  std::snprintf(buffer, sizeof buffer, "%.*f", decimals, std::fabs(v) < step / 1e6 ? 0.0 : v);
  return buffer;
}

struct Tick {
  std::size_t bar;
  std::string label;
};

// Only these positions are checked: enough to read a year from the first four characters and a
// month from characters 5 and 6.
bool IsIsoDate(std::string_view d) {
  return d.size() >= 7 && std::isdigit(static_cast<unsigned char>(d[0])) &&
         std::isdigit(static_cast<unsigned char>(d[3])) && d[4] == '-' &&
         std::isdigit(static_cast<unsigned char>(d[5])) &&
         std::isdigit(static_cast<unsigned char>(d[6]));
}

// Ticks at the first bar of every step-th year or month, where the dates
// allow; at round bar numbers otherwise.
std::vector<Tick> TimeTicks(const PriceTable& table) {
  const std::size_t n = table.size();
  if (table.hasDates() && IsIsoDate(table.date(0)) && IsIsoDate(table.date(n - 1))) {
    // Period index of a date: years for long series, months for short ones.
    const auto year = [&](std::size_t bar) {
      return std::atoi(std::string(table.date(bar).substr(0, 4)).c_str());
    };
    const auto month = [&](std::size_t bar) {
      return year(bar) * 12 + std::atoi(std::string(table.date(bar).substr(5, 2)).c_str()) - 1;
    };
    // Three or more years between the first and last dates label years; fewer label months.
    const bool byYear = year(n - 1) - year(0) >= 3;
    const int span = byYear ? year(n - 1) - year(0) : month(n - 1) - month(0);
    // At most a dozen labels: every 1, 2, 5, 10, 20, 50... years, or every
    // 1, 2, 3, 6 or 12 months (a series by months spans under three years).
    constexpr int monthSteps[] = {1, 2, 3, 6, 12};
    int step = 1;
    // Year steps run 2, 5, 10, 20, 50, 100 until at most 12 labels remain: a 40-year span stops at
    // step 5. Month steps run 2, 3, 6, then 12.
    for (int k = 0; span / step > 12; ++k) {
      step = byYear ? (k % 3 == 1 ? step / 2 * 5 : step * 2) : monthSteps[std::min(k + 1, 4)];
    }
    std::vector<Tick> ticks;
    int previous = std::numeric_limits<int>::min();
    for (std::size_t bar = 0; bar < n; ++bar) {
      if (!IsIsoDate(table.date(bar))) continue;
      const int period = byYear ? year(bar) : month(bar);
      // A tick goes at the first dated bar of a new period divisible by step, never at bar 0;
      // undated bars are skipped and do not reset `previous`.
      if (period != previous && bar > 0 && period % step == 0) {
        ticks.push_back({bar, std::string(table.date(bar).substr(0, byYear ? 4 : 7))});
      }
      previous = period;
    }
    // With fewer than two dated ticks, bar-number ticks are used instead.
    if (ticks.size() >= 2) return ticks;
  }
  std::vector<Tick> ticks;
  // About 8 ticks at a nice bar step of at least 1: 1000 bars give ticks at 0, 200, 400, 600 and
  // 800, labelled with the bar's date text when there are dates, else its index.
  const double step = std::max(1.0, NiceStep(static_cast<double>(n), 8));
  for (double b = 0; b < static_cast<double>(n); b += step) {
    const auto bar = static_cast<std::size_t>(b);
    ticks.push_back({bar, table.hasDates() ? std::string(table.date(bar)) : std::to_string(bar)});
  }
  return ticks;
}

// Accumulates the SVG text; panels_ numbers the clip paths, so each panel's id is unique.
class Chart {
 public:
  Chart(const PriceTable& table, double height) : axis_(table.size()) {
    svg_ += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    svg_ += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + Number(Width) + "\" height=\"" +
            Number(height) + "\" viewBox=\"0 0 " + Number(Width) + " " + Number(height) +
            "\" font-family=\"Helvetica, Arial, sans-serif\" font-size=\"12\">\n";
    svg_ += "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
    // Computed once and shared by every panel's grid and the final labels.
    ticks_ = TimeTicks(table);
  }

  void Title(const std::string& title, const std::string& subtitle) {
    svg_ += "<text x=\"" + Number(Left) + "\" y=\"26\" font-size=\"18\" font-weight=\"bold\">" +
            Escape(title) + "</text>\n";
    svg_ +=
        "<text x=\"" + Number(Left) + "\" y=\"46\" fill=\"#555\">" + Escape(subtitle) + "</text>\n";
  }

  // A panel's frame, grid and value axis; returns its scale.
  Scale Panel(double top, double height, std::pair<double, double> range) {
    Scale scale{range.first, range.second, top, height};
    const int id = panels_++;
    svg_ += "<clipPath id=\"p" + std::to_string(id) + "\"><rect x=\"" + Number(Left) + "\" y=\"" +
            Number(top) + "\" width=\"" + Number(PlotWidth) + "\" height=\"" + Number(height) +
            "\"/></clipPath>\n";
    svg_ += "<rect x=\"" + Number(Left) + "\" y=\"" + Number(top) + "\" width=\"" +
            Number(PlotWidth) + "\" height=\"" + Number(height) +
            "\" fill=\"#fafafa\" stroke=\"#bbb\"/>\n";
    // About one value tick per 45 pixels, at least 2: the 300-pixel price panel asks for 6, a
    // 150-pixel series panel for 3.
    const double step = NiceStep(scale.hi - scale.lo, std::max(2, static_cast<int>(height / 45)));
    // Grid lines start at the smallest multiple of step at or above lo.
    for (double v = std::ceil(scale.lo / step) * step; v <= scale.hi; v += step) {
      const std::string y = Number(scale.Y(v));
      svg_ += "<line x1=\"" + Number(Left) + "\" x2=\"" + Number(Left + PlotWidth) + "\" y1=\"" +
              y + "\" y2=\"" + y + "\" stroke=\"#e4e4e4\"/>\n";
      svg_ += "<text x=\"" + Number(Left - 6) + "\" y=\"" + y +
              "\" dy=\"4\" text-anchor=\"end\" fill=\"#444\">" + TickLabel(v, step) + "</text>\n";
    }
    for (const Tick& tick : ticks_) {
      const std::string x = Number(axis_.XOfBar(tick.bar));
      svg_ += "<line x1=\"" + x + "\" x2=\"" + x + "\" y1=\"" + Number(top) + "\" y2=\"" +
              Number(top + height) + "\" stroke=\"#e4e4e4\"/>\n";
    }
    // Clipping to the panel keeps values outside a trimmed ValueRange from drawing over the
    // margins or other panels.
    svg_ += "<g clip-path=\"url(#p" + std::to_string(id) + ")\">\n";
    return scale;
  }
  void EndPanel() { svg_ += "</g>\n"; }

  // A line through the columns, broken where a column has nothing to draw.
  void Line(const std::vector<Column>& columns, const Scale& scale, const char* color) {
    std::string d;
    bool open = false;
    for (std::size_t c = 0; c < columns.size(); ++c) {
      if (!columns[c].drawn()) {
        open = false;
        continue;
      }
      const std::string x = Number(axis_.X(c));
      // Each column draws a vertical stroke from its least to its greatest value, so bars merged
      // into one pixel keep their spread.
      d += (open ? "L" : "M") + x + "," + Number(scale.Y(columns[c].min));
      if (columns[c].max > columns[c].min) d += "L" + x + "," + Number(scale.Y(columns[c].max));
      open = true;
    }
    svg_ += "<path d=\"" + d + "\" fill=\"none\" stroke=\"" + color +
            "\" stroke-width=\"1.2\" stroke-linejoin=\"round\"/>\n";
  }

  // The band between two column sets, one polygon per unbroken run.
  void Band(const std::vector<Column>& upper, const std::vector<Column>& lower,
            const Scale& scale) {
    // Each run of columns where both sides are drawn gets one polygon, left to right along the
    // upper maxima and back along the lower minima.
    std::size_t c = 0;
    while (c < upper.size()) {
      if (!upper[c].drawn() || !lower[c].drawn()) {
        ++c;
        continue;
      }
      std::size_t end = c;
      while (end < upper.size() && upper[end].drawn() && lower[end].drawn()) ++end;
      std::string points;
      for (std::size_t k = c; k < end; ++k)
        points += Number(axis_.X(k)) + "," + Number(scale.Y(upper[k].max)) + " ";
      for (std::size_t k = end; k-- > c;)
        points += Number(axis_.X(k)) + "," + Number(scale.Y(lower[k].min)) + " ";
      svg_ += "<polygon points=\"" + points + "\" fill=\"" + BandColor + "\" stroke=\"" +
              BandColor + "\"/>\n";
      c = end;
    }
  }

  // The legend above a panel: a swatch and a name per entry.
  void Legend(double top, const std::vector<std::pair<std::string, std::string>>& entries,
              bool firstIsBand) {
    double x = Left;
    const std::string y = Number(top - 8);
    for (std::size_t i = 0; i < entries.size(); ++i) {
      const auto& [name, color] = entries[i];
      if (i == 0 && firstIsBand) {
        svg_ += "<rect x=\"" + Number(x) + "\" y=\"" + Number(top - 16) +
                "\" width=\"18\" height=\"10\" fill=\"" + color + "\"/>\n";
      } else {
        svg_ += "<line x1=\"" + Number(x) + "\" x2=\"" + Number(x + 18) + "\" y1=\"" +
                Number(top - 11) + "\" y2=\"" + Number(top - 11) + "\" stroke=\"" + color +
                "\" stroke-width=\"2\"/>\n";
      }
      svg_ += "<text x=\"" + Number(x + 24) + "\" y=\"" + y + "\" fill=\"#222\">" + Escape(name) +
              "</text>\n";
      // Width is estimated at 7 pixels per character plus the swatch and gaps: "median price"
      // advances 24 + 84 + 24 = 132 pixels.
      x += 24 + 7.0 * static_cast<double>(name.size()) + 24;
    }
  }

  void TimeLabels(double y) {
    for (const Tick& tick : ticks_) {
      svg_ += "<text x=\"" + Number(axis_.XOfBar(tick.bar)) + "\" y=\"" + Number(y) +
              "\" text-anchor=\"middle\" fill=\"#444\">" + Escape(tick.label) + "</text>\n";
    }
  }

  const TimeAxis& axis() const { return axis_; }
  std::string Finish() { return std::move(svg_ += "</svg>\n"); }

 private:
  TimeAxis axis_;
  std::vector<Tick> ticks_;
  std::string svg_;
  int panels_ = 0;
};

// NaN and infinities become gaps.
std::optional<double> Drawable(double v) {
  if (!std::isfinite(v)) return std::nullopt;
  return v;
}

}  // namespace

std::string RenderChart(const PriceTable& table, const std::vector<Series>& series,
                        const std::string& title) {
  // Two series give 58 + 34 + 300 + 2 × (34 + 150) + 34 = 794 pixels.
  const double height = TitleHeight + PanelGap + PricePanelHeight +
                        static_cast<double>(series.size()) * (PanelGap + SeriesPanelHeight) +
                        AxisHeight;
  Chart chart(table, height);

  std::string subtitle = std::to_string(table.size()) + " bars";
  if (table.hasDates())
    subtitle +=
        ", " + std::string(table.date(0)) + " to " + std::string(table.date(table.size() - 1));
  chart.Title(title, subtitle);

  // The price panel: the high-low band and the median.
  const TimeAxis& axis = chart.axis();
  const auto high = axis.Reduce([&](std::size_t b) { return Drawable(table.high[b]); });
  const auto low = axis.Reduce([&](std::size_t b) { return Drawable(table.low[b]); });
  const auto median = axis.Reduce([&](std::size_t b) {
    return Drawable((static_cast<double>(table.high[b]) + static_cast<double>(table.low[b])) / 2);
  });
  // The price range is taken over each column's extremes, at most two values per column, so
  // ValueRange trims by columns rather than by bars.
  std::vector<double> prices;
  for (std::size_t c = 0; c < axis.columns(); ++c) {
    if (high[c].drawn()) prices.push_back(high[c].max);
    if (low[c].drawn()) prices.push_back(low[c].min);
  }
  double top = TitleHeight + PanelGap;
  // The legend sits in the gap just above the panel's top.
  chart.Legend(top, {{"high-low range", BandColor}, {"median price", MedianColor}}, true);
  const Scale priceScale = chart.Panel(top, PricePanelHeight, ValueRange(prices));
  chart.Band(high, low, priceScale);
  chart.Line(median, priceScale, MedianColor);
  chart.EndPanel();
  top += PricePanelHeight;

  // One panel per series; bars without a value are gaps.
  for (std::size_t i = 0; i < series.size(); ++i) {
    const std::vector<float>& values = series[i].values;
    // Bars whose value is the no-value mark are gaps, like non-finite ones.
    const auto valueAt = [&values](std::size_t b) -> std::optional<double> {
      if (IsNoValue(values[b])) return std::nullopt;
      return Drawable(values[b]);
    };
    const auto columns = axis.Reduce(valueAt);
    std::vector<double> drawn;
    // The series range is taken over every bar's value, not over the columns.
    for (std::size_t b = 0; b < values.size(); ++b) {
      if (const std::optional<double> v = valueAt(b)) drawn.push_back(*v);
    }
    const char* color = SeriesColors[i % std::size(SeriesColors)];
    top += PanelGap;
    chart.Legend(top,
                 {{std::string(series[i].info.title) + "  [" + series[i].info.name + "]", color}},
                 false);
    const Scale scale = chart.Panel(top, SeriesPanelHeight, ValueRange(std::move(drawn)));
    chart.Line(columns, scale, color);
    chart.EndPanel();
    top += SeriesPanelHeight;
  }
  // The time labels sit 20 pixels below the last panel, inside the axis band.
  chart.TimeLabels(top + 20);
  return chart.Finish();
}

}  // namespace cycleperiod::cli

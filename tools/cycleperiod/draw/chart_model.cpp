#include "draw/chart_model.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <optional>

namespace cycleperiod::cli {
namespace {

constexpr double Width = 1200;
constexpr double MinLeft = 72;
constexpr double Right = 24;
constexpr double CharWidth = 7;  // of a 12-pixel label, roughly
constexpr double TitleHeight = 58;
constexpr double PricePanelHeight = 300;
constexpr double SeriesPanelHeight = 150;
constexpr double PanelGap = 34;
constexpr double AxisHeight = 34;

constexpr const char* BandColor = "#c9d6e8";
constexpr const char* MedianColor = "#1f3b63";
constexpr const char* SeriesColors[] = {"#c0392b", "#1f77b4", "#2ca02c", "#8e44ad", "#d35400",
                                        "#17a2a2", "#7f7f7f", "#b8860b", "#2c3e50", "#d63384"};

std::optional<double> Drawable(double v) {
  if (!std::isfinite(v)) return std::nullopt;
  return v;
}

// A panel's range and ticks; its place is set once every label is known.
Panel MakePanel(double height, std::pair<double, double> range) {
  Panel panel;
  panel.height = height;
  panel.lo = range.first;
  panel.hi = range.second;
  panel.ticks = ValueTicks(panel.lo, panel.hi, std::max(2, static_cast<int>(height / 45)));
  return panel;
}

}  // namespace

ChartModel BuildChart(const PriceTable& table, const Measurement& measurement,
                      const std::string& title) {
  ChartModel chart;
  chart.width = Width;
  chart.title = title;
  chart.subtitle = std::to_string(table.size()) + " bars";
  if (table.hasTime()) {
    chart.subtitle +=
        ", " + std::string(table.time(0)) + " to " + std::string(table.time(table.size() - 1));
  }
  chart.bars = table.size();
  chart.timeTicks = TimeTicks(table);

  // Panels first, so that the widest value label sets the left margin.
  const TimeAxis axis(table.size(), static_cast<std::size_t>(Width - MinLeft - Right));
  chart.columns = axis.columns();

  const auto high = axis.Reduce([&](std::size_t b) { return Drawable(table.high[b]); });
  const auto low = axis.Reduce([&](std::size_t b) { return Drawable(table.low[b]); });
  const auto median = axis.Reduce([&](std::size_t b) {
    return Drawable((static_cast<double>(table.high[b]) + static_cast<double>(table.low[b])) / 2);
  });
  std::vector<double> prices;
  for (std::size_t c = 0; c < axis.columns(); ++c) {
    if (high[c].drawn()) prices.push_back(high[c].max);
    if (low[c].drawn()) prices.push_back(low[c].min);
  }
  Panel price = MakePanel(PricePanelHeight, ValueRange(prices));
  price.legend = {{"high-low range", BandColor, true}, {"median price", MedianColor, false}};
  price.bands.push_back({high, low, BandColor});
  price.lines.push_back({median, MedianColor});
  chart.panels.push_back(std::move(price));

  // One panel per series; bars without a value are gaps.
  for (std::size_t i = 0; i < measurement.series.size(); ++i) {
    const Series& series = measurement.series[i];
    const auto valueAt = [&](std::size_t b) -> std::optional<double> {
      if (!measurement.HasValue(b)) return std::nullopt;
      return Drawable(series.values[b]);
    };
    std::vector<double> drawn;
    for (std::size_t b = 0; b < series.values.size(); ++b) {
      if (const std::optional<double> v = valueAt(b)) drawn.push_back(*v);
    }
    const char* color = SeriesColors[i % std::size(SeriesColors)];
    Panel panel = MakePanel(SeriesPanelHeight, ValueRange(std::move(drawn)));
    panel.legend = {
        {std::string(series.info.title) + "  [" + series.info.name + "]", color, false}};
    panel.lines.push_back({axis.Reduce(valueAt), color});
    chart.panels.push_back(std::move(panel));
  }

  // Layout: the left margin fits the widest value label.
  std::size_t widest = 0;
  for (const Panel& panel : chart.panels) {
    for (const ValueTick& tick : panel.ticks) widest = std::max(widest, tick.label.size());
  }
  chart.left = std::max(MinLeft, 12 + CharWidth * static_cast<double>(widest));
  chart.plotWidth = Width - chart.left - Right;
  double top = TitleHeight;
  for (Panel& panel : chart.panels) {
    top += PanelGap;
    panel.top = top;
    top += panel.height;
  }
  chart.timeLabelY = top + 20;
  chart.height = top + AxisHeight;
  return chart;
}

}  // namespace cycleperiod::cli

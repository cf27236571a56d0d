#include "draw/chart_model.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <optional>

namespace cycleperiod::cli {
namespace {

constexpr double MinLeft = 72;
constexpr double Right = 24;
constexpr double CharWidth = 7;  // of a 12-pixel label, roughly
constexpr double TitleHeight = 58;
constexpr double PricePanelHeight = 300;
constexpr double SeriesPanelHeight = 150;
constexpr double MinPanelHeight = 40;
constexpr double PanelGap = 34;
constexpr double AxisHeight = 34;
constexpr double CandlePixels = 3;  // the least width of a bar drawn as a candlestick

constexpr const char* BandColor = "#c9d6e8";
constexpr const char* MedianColor = "#1f3b63";
constexpr const char* SeriesColors[] = {"#c0392b", "#1f77b4", "#2ca02c", "#8e44ad", "#d35400",
                                        "#17a2a2", "#7f7f7f", "#b8860b", "#2c3e50", "#d63384"};

constexpr float NoDraw = std::numeric_limits<float>::quiet_NaN();

// A value the panel can place: a number, or an infinity, which lies past
// any range and is marked at the edge. NaN has no place at all.
// Lines and bands are drawn through finite values only, so that every
// coordinate is finite; an infinity is marked at the edge instead.
template <typename PlaceOf>
auto FiniteOnly(PlaceOf placeOf) {
  return [placeOf](std::size_t b) -> std::optional<double> {
    const std::optional<double> v = placeOf(b);
    if (v && !std::isfinite(*v)) return std::nullopt;
    return v;
  };
}

std::optional<double> Placeable(double v) {
  if (std::isnan(v)) return std::nullopt;
  return v;
}

std::vector<double> Finite(const std::vector<Column>& columns) {
  std::vector<double> values;
  for (const Column& c : columns) {
    if (std::isfinite(c.min)) values.push_back(c.min);
    if (std::isfinite(c.max)) values.push_back(c.max);
  }
  return values;
}

std::string Plural(std::size_t n, const char* one) {
  return std::to_string(n) + " " + one + (n == 1 ? "" : "s");
}

// Marks the columns whose values leave the range, and says how many bars do.
template <typename ValueOf>
void MarkClipped(Panel& panel, const TimeAxis& axis, ValueOf valueOf) {
  std::size_t aboveBars = 0, belowBars = 0;
  for (std::size_t bar = 0; bar < axis.bars(); ++bar) {
    const std::optional<double> v = valueOf(bar);
    if (!v) continue;
    const std::size_t column = axis.ColumnOf(bar);
    if (*v > panel.hi) {
      ++aboveBars;
      if (panel.above.empty() || panel.above.back() != column) panel.above.push_back(column);
    } else if (*v < panel.lo) {
      ++belowBars;
      if (panel.below.empty() || panel.below.back() != column) panel.below.push_back(column);
    }
  }
  if (aboveBars + belowBars == 0) return;
  std::string counts;
  if (aboveBars) counts = Plural(aboveBars, "value") + " above";
  if (belowBars) {
    counts +=
        (counts.empty() ? Plural(belowBars, "value") : ", " + std::to_string(belowBars)) + " below";
  }
  panel.note = counts + " the range, marked at the edge";
}

void SetRange(Panel& panel, std::pair<double, double> range, int wantedTicks) {
  panel.lo = range.first;
  panel.hi = range.second;
  panel.ticks = ValueTicks(panel.lo, panel.hi, wantedTicks);
}

template <typename ValueOf>
std::vector<float> Copy(std::size_t bars, ValueOf valueOf) {
  std::vector<float> out(bars);
  for (std::size_t b = 0; b < bars; ++b) {
    const std::optional<double> v = valueOf(b);
    out[b] = v ? static_cast<float>(*v) : NoDraw;
  }
  return out;
}

}  // namespace

double MinChartHeight(std::size_t panels) {
  // The price panel takes two shares of the room, each series one.
  return TitleHeight + static_cast<double>(panels) * PanelGap +
         static_cast<double>(panels + 1) * MinPanelHeight + AxisHeight;
}

std::size_t PlotPixels(double width) {
  return static_cast<std::size_t>(std::max(1.0, width - MinLeft - Right));
}

std::size_t MostCandleBars(double width) {
  return static_cast<std::size_t>(static_cast<double>(PlotPixels(width)) / CandlePixels);
}

std::size_t MostTimeTexts(double width) { return 4 * PlotPixels(width); }

ChartBars ChartBarsOf(const PriceTable& table, const Measurement& measurement,
                      const std::vector<float>* smoothPeriod) {
  std::vector<SeriesInfo> infos;
  for (const Series& series : measurement.series) infos.push_back(series.info);
  const bool candles = table.open.size() == table.size() && table.close.size() == table.size();
  ChartBars bars(std::move(infos), table.hasTime(), candles);
  std::vector<float> values(measurement.series.size());
  const float nan = std::numeric_limits<float>::quiet_NaN();
  for (std::size_t b = 0; b < table.size(); ++b) {
    const std::size_t r = table.RowAt(b);
    const bool has = measurement.HasValue(r);
    for (std::size_t k = 0; k < values.size(); ++k) values[k] = measurement.series[k].values[r];
    // Without a smoothed period, no bar is settling: each valued bar counts as settled.
    const float smooth = smoothPeriod ? (*smoothPeriod)[r] : 1;
    bars.Append(table.high[r], table.low[r], candles ? table.open[r] : nan,
                candles ? table.close[r] : nan, table.hasTime() ? table.time(r) : "",
                has ? values.data() : nullptr, smooth);
  }
  if (!smoothPeriod) bars.settling = {};
  return bars;
}

ChartModel BuildChart(const PriceTable& table, const Measurement& measurement,
                      const ChartOptions& options) {
  return BuildChart(ChartBarsOf(table, measurement, options.smoothPeriod), options);
}

ChartModel BuildChart(const ChartBars& bars, const ChartOptions& options) {
  ChartModel chart;
  chart.width = options.width;
  chart.title = options.title;
  chart.bars = bars.size();
  chart.firstRow = options.firstRow;
  chart.subtitle = Plural(bars.size(), "bar");
  if (bars.hasTime && bars.size() > 0) {
    chart.subtitle +=
        ", " + std::string(bars.TimeOf(0)) + " to " + std::string(bars.TimeOf(bars.size() - 1));
  }
  const std::size_t rows = bars.size();
  chart.warmUp = bars.warmUp;
  chart.settling = bars.settling;
  const auto settling = [&](std::size_t r) {
    return r >= chart.settling.begin && r < chart.settling.end;
  };

  // Panel heights: natural, or shares of the height asked for (the price
  // panel two shares, each series one).
  const std::size_t panelCount = bars.series.size() + 1;
  double priceHeight = PricePanelHeight, seriesHeight = SeriesPanelHeight;
  if (options.height > 0) {
    const double room =
        options.height - TitleHeight - AxisHeight - static_cast<double>(panelCount) * PanelGap;
    const double share = room / static_cast<double>(panelCount + 1);
    priceHeight = 2 * share;
    seriesHeight = share;
  }
  const auto wantedTicks = [](double height) { return static_cast<int>(height / 40); };

  // Columns are fixed before the left margin is known: a margin a little
  // wider than the least costs a column a few bars at most.
  const std::size_t plotPixels = PlotPixels(options.width);
  const TimeAxis axis(rows, plotPixels);
  chart.columns = axis.columns();
  chart.timeTicks = TimeTicks(bars, std::max<std::size_t>(2, plotPixels / 90));

  // The price: candlesticks where there is room and the file has opens and
  // closes; the high-low band and the median otherwise.
  const auto high = [&](std::size_t b) { return Placeable(bars.high[b]); };
  const auto low = [&](std::size_t b) { return Placeable(bars.low[b]); };
  const auto median = [&](std::size_t b) {
    return Placeable((static_cast<double>(bars.high[b]) + static_cast<double>(bars.low[b])) / 2);
  };
  Panel price;
  price.kind = Panel::Kind::Price;
  price.title = "Price";
  price.height = priceHeight;
  const auto highs = axis.Reduce(FiniteOnly(high)), lows = axis.Reduce(FiniteOnly(low));
  std::vector<double> prices = Finite(highs);
  for (const double v : Finite(lows)) prices.push_back(v);
  SetRange(price, ValueRange(prices), wantedTicks(priceHeight));
  const bool hasCandles = bars.hasCandles();
  if (hasCandles && static_cast<double>(plotPixels) >= CandlePixels * static_cast<double>(rows)) {
    for (std::size_t b = 0; b < rows; ++b) {
      const double o = bars.open[b], h = bars.high[b], l = bars.low[b], c = bars.close[b];
      if (std::isfinite(o) && std::isfinite(h) && std::isfinite(l) && std::isfinite(c))
        price.candles.push_back({b, o, h, l, c});
    }
    price.legend = {{"candlesticks: open to close, rising", "#2e7d32", true},
                    {"falling", "#c62828", true}};
  } else {
    price.legend = {{"high-low range", BandColor, true}, {"median price", MedianColor, false}};
    price.bands.push_back({highs, lows, BandColor});
    price.lines.push_back({axis.Reduce(FiniteOnly(median)), MedianColor});
  }
  if (!chart.warmUp.empty()) price.legend.push_back({"warm-up: no value", "#ececec", true});
  if (!chart.settling.empty()) price.legend.push_back({"settling: no cycle yet", "#fbeccb", true});
  MarkClipped(price, axis, [&](std::size_t b) -> std::optional<double> {
    const std::optional<double> h = high(b), l = low(b);
    if (h && *h > price.hi) return h;
    return l;
  });
  if (options.keepBars) {
    using Role = Track::Role;
    price.tracks.push_back({"high", BandColor, Role::Upper, Copy(rows, high)});
    price.tracks.push_back({"low", BandColor, Role::Lower, Copy(rows, low)});
    price.tracks.push_back({"median", MedianColor, Role::Line, Copy(rows, median)});
    if (hasCandles) {
      const auto open = [&](std::size_t b) { return Placeable(bars.open[b]); };
      const auto close = [&](std::size_t b) { return Placeable(bars.close[b]); };
      price.tracks.push_back({"open", "#888", Role::Hidden, Copy(rows, open)});
      price.tracks.push_back({"close", "#888", Role::Hidden, Copy(rows, close)});
    }
  }
  chart.panels.push_back(std::move(price));

  // One panel per series. Bars without a value are gaps (NaN), and so are
  // the periods of the settling span, which are not real zeros.
  for (std::size_t i = 0; i < bars.series.size(); ++i) {
    const SeriesInfo& info = bars.infos[i];
    const std::deque<float>& values = bars.series[i];
    const bool period = info.selector == SmoothPeriod || info.selector == InstPeriod;
    const auto valueAt = [&](std::size_t b) -> std::optional<double> {
      if (period && settling(b)) return std::nullopt;
      return Placeable(values[b]);
    };
    const char* color = SeriesColors[i % std::size(SeriesColors)];
    Panel panel;
    panel.title = info.title;
    panel.height = seriesHeight;
    const auto columns = axis.Reduce(FiniteOnly(valueAt));
    if (info.selector == Phase) {
      // A full turn, ticked at the quarters.
      panel.lo = -12;
      panel.hi = 372;
      panel.ticks = FixedTicks({0, 90, 180, 270, 360}, 90);
    } else {
      // Floats, not doubles: the range's order statistics are the same, in
      // half the memory.
      std::vector<float> drawn;
      drawn.reserve(rows);  // no second copy while it grows
      for (std::size_t b = 0; b < rows; ++b) {
        const std::optional<double> v = valueAt(b);
        if (v && std::isfinite(*v)) drawn.push_back(static_cast<float>(*v));
      }
      SetRange(panel, FloatValueRange(std::move(drawn)), wantedTicks(seriesHeight));
    }
    panel.legend = {{std::string(info.title) + "  [" + info.name + "]", color, false}};
    panel.lines.push_back({columns, color});
    MarkClipped(panel, axis, valueAt);
    if (options.keepBars)
      panel.tracks.push_back({info.name, color, Track::Role::Line, Copy(rows, valueAt)});
    chart.panels.push_back(std::move(panel));
  }

  if (options.keepBars && bars.hasTime) {
    chart.times.reserve(rows);
    for (std::size_t b = 0; b < rows; ++b) chart.times.emplace_back(bars.TimeOf(b));
  }
  // Layout: the left margin fits the widest value label.
  std::size_t widest = 0;
  for (const Panel& panel : chart.panels) {
    for (const ValueTick& tick : panel.ticks) widest = std::max(widest, tick.label.size());
  }
  chart.left = std::max(MinLeft, 12 + CharWidth * static_cast<double>(widest));
  chart.plotWidth = options.width - chart.left - Right;
  double top = TitleHeight;
  for (Panel& panel : chart.panels) {
    top += PanelGap;
    panel.top = top;
    top += panel.height;
  }
  chart.timeLabelY = top + 20;
  chart.height = options.height > 0 ? options.height : top + AxisHeight;
  return chart;
}

}  // namespace cycleperiod::cli

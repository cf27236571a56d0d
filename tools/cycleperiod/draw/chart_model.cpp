#include "draw/chart_model.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <limits>
#include <optional>
#include <tuple>

namespace cycleperiod::cli {

static_assert(TrustDefaultDb == CYCLEPERIOD_TRUST_BELOW_DB,
              "the charts' threshold is the trust rule's: run scripts/guide_figures.py "
              "--walk-shares");
namespace {

const ChartMetrics Metrics{};  // the style's sizes, for the sizes asked of a chart

// The range a series can take, where it has one (the periods, the phase
// change and angle): its panel spans its values, never clipped.
struct Bounds {
  int32_t selector;
  double lo, hi;
};
constexpr Bounds NaturalBounds[] = {
    {SmoothPeriod, 0, 50}, {InstPeriod, 0, 50}, {DeltaPhase, 1, 60}, {PhaseAngle, 0, M_PI / 2}};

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
  return Metrics.titleHeight + static_cast<double>(panels) * Metrics.panelGap +
         static_cast<double>(panels + 1) * Metrics.minPanelHeight + Metrics.axisHeight;
}

std::size_t PlotPixels(double width) {
  return static_cast<std::size_t>(std::max(1.0, width - Metrics.minLeft - Metrics.right));
}

std::size_t MostCandleBars(double width) {
  return static_cast<std::size_t>(static_cast<double>(PlotPixels(width)) / Metrics.candlePixels);
}

double WalkShareAbove(double db) {
  constexpr std::size_t n = std::size(WalkShares);
  const double at = std::clamp(db - WalkSharesFirstDb, 0.0, static_cast<double>(n - 1));
  const auto k = std::min(static_cast<std::size_t>(at), n - 2);
  return WalkShares[k] + (WalkShares[k + 1] - WalkShares[k]) * (at - static_cast<double>(k));
}

std::size_t MostTimeTexts(double width) { return 4 * PlotPixels(width); }

ChartBars ChartBarsOf(const PriceTable& table, const Measurement& measurement,
                      const std::vector<float>* smoothPeriod, const std::vector<float>* snr,
                      const std::vector<float>* trusted, double trustBelow) {
  // Measured without the trust rule: it is run over the table's bars.
  std::vector<float> rule;
  if (trusted == nullptr && snr != nullptr) {
    rule = Measure(table, {&TrustedSeries}, trustBelow).series.front().values;
    trusted = &rule;
  }
  // The trusted series is the trust shading, not a panel of its own.
  std::vector<SeriesInfo> infos;
  std::vector<const Series*> drawn;
  for (const Series& series : measurement.series) {
    if (series.info.selector == TrustedSelector) continue;
    infos.push_back(series.info);
    drawn.push_back(&series);
  }
  const bool candles = table.open.size() == table.size() && table.close.size() == table.size();
  ChartBars bars(std::move(infos), table.hasTime(), candles);
  std::vector<float> values(drawn.size());
  const float nan = std::numeric_limits<float>::quiet_NaN();
  for (std::size_t b = 0; b < table.size(); ++b) {
    const std::size_t r = table.RowAt(b);
    const bool has = measurement.HasValue(r);
    for (std::size_t k = 0; k < values.size(); ++k) values[k] = drawn[k]->values[r];
    // Without a smoothed period, no bar is settling: each valued bar counts as settled.
    const float smooth = smoothPeriod ? (*smoothPeriod)[r] : static_cast<float>(ShortestCycle);
    bars.Append(table.high[r], table.low[r], candles ? table.open[r] : nan,
                candles ? table.close[r] : nan, table.hasTime() ? table.time(r) : "",
                has ? values.data() : nullptr, smooth, trusted ? (*trusted)[r] : nan);
  }
  if (!smoothPeriod) bars.settling = {};
  return bars;
}

ChartModel BuildChart(const PriceTable& table, const Measurement& measurement,
                      const ChartOptions& options) {
  return BuildChart(ChartBarsOf(table, measurement, options.smoothPeriod, options.snr,
                                options.trusted, options.trustBelow),
                    options);
}

namespace {

// A value's label with a digit more than the panel's ticks show.
std::string ValueLabel(double v, const Panel& panel) {
  int decimals = 0;
  bool exponent = false;
  for (const ValueTick& tick : panel.ticks) {
    exponent = exponent || tick.label.find('e') != std::string::npos;
    const std::size_t dot = tick.label.find('.');
    if (dot != std::string::npos)
      decimals = std::max(decimals, static_cast<int>(tick.label.size() - dot - 1));
  }
  char text[64];
  if (exponent || std::fabs(v) >= 1e9)
    std::snprintf(text, sizeof text, "%.4e", v);
  else
    std::snprintf(text, sizeof text, "%.*f", std::min(decimals + 1, 8), v);
  return text;
}

// The newest finite value of a series, if any.
template <typename ValueOf>
std::optional<double> Newest(std::size_t bars, ValueOf valueOf) {
  for (std::size_t b = bars; b-- > 0;) {
    const std::optional<double> v = valueOf(b);
    if (v && std::isfinite(*v)) return v;
  }
  return std::nullopt;
}

// What the signal-to-noise measure reads on flat bars of the chart's
// median range at its median level: its floor, where the power of the
// components is too small to count and the figure follows the bar range
// alone. Measured by the library itself.
std::optional<double> FloorReading(const ChartBars& bars) {
  std::vector<float> ranges, levels;
  for (std::size_t b = 0; b < bars.size(); ++b) {
    const double h = bars.high[b], l = bars.low[b];
    if (std::isfinite(h) && std::isfinite(l) && h > l) {
      ranges.push_back(static_cast<float>(h - l));
      levels.push_back(static_cast<float>((h + l) / 2));
    }
  }
  if (ranges.empty()) return std::nullopt;
  const auto median = [](std::vector<float>& v) {
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
    return static_cast<double>(v[v.size() / 2]);
  };
  const double range = median(ranges), level = median(levels);
  PriceTable flat;
  for (int b = 0; b < 200; ++b) {
    flat.high.push_back(static_cast<float>(level + range / 2));
    flat.low.push_back(static_cast<float>(level - range / 2));
  }
  const std::vector<float> snr = Measure(flat, {FindSeries("snr")}).series.front().values;
  if (!std::isfinite(snr.back())) return std::nullopt;
  return snr.back();
}

char* Decibels(char (&text)[32], double db) {
  std::snprintf(text, sizeof text, "%.1f dB", db);
  return text;
}

// The bars after the settling span that the trust rule does not trust.
std::optional<Trust> TrustOf(const ChartBars& bars, const ChartOptions& options, Span settled) {
  if (!options.trust || bars.trusted.size() != bars.size()) return std::nullopt;
  bool any = false;
  for (const float v : bars.trusted) any = any || std::isfinite(v);
  if (!any) return std::nullopt;
  Trust trust;
  trust.asked = options.trustBelow;
  trust.floor = FloorReading(bars).value_or(-std::numeric_limits<double>::infinity());
  trust.threshold = std::max(trust.asked, trust.floor + TrustMarginDb);
  for (std::size_t b = settled.end; b < bars.size(); ++b) {
    const float t = bars.trusted[b];
    if (!(t == 0.0F)) continue;  // trusted, or no value
    if (!trust.untrusted.empty() && trust.untrusted.back().end == b)
      ++trust.untrusted.back().end;
    else
      trust.untrusted.push_back({b, b + 1});
  }
  char at[32], floor[32];
  if (trust.threshold > trust.asked) {
    trust.legend = std::string("SNR under ") + Decibels(at, trust.threshold) +
                   ": prices this small read " + Decibels(floor, trust.floor) +
                   " on flat bars, so no cycle can be told from noise";
  } else {
    trust.legend = std::string("SNR under ") + Decibels(at, trust.threshold) +
                   " or a period that has not held: cycle not to be trusted";
  }
  return trust;
}

}  // namespace

ChartModel BuildChart(const ChartBars& bars, const ChartOptions& options) {
  ChartModel chart;
  const ChartPalette& colors = chart.style.palette;
  const ChartMetrics& metrics = chart.style.metrics;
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
  chart.trust = TrustOf(bars, options, chart.settling.empty() ? chart.warmUp : chart.settling);

  // Panel heights: natural, or shares of the height asked for (the price
  // panel two shares, each series one).
  const std::size_t panelCount = bars.series.size() + 1;
  double priceHeight = metrics.pricePanelHeight, seriesHeight = metrics.seriesPanelHeight;
  if (options.height > 0) {
    const double room = options.height - metrics.titleHeight - metrics.axisHeight -
                        static_cast<double>(panelCount) * metrics.panelGap;
    const double share = room / static_cast<double>(panelCount + 1);
    priceHeight = 2 * share;
    seriesHeight = share;
  }
  const auto wantedTicks = [&](double height) {
    return static_cast<int>(height / metrics.valueTickPixels);
  };

  // Columns are fixed before the left margin is known: a margin a little
  // wider than the least costs a column a few bars at most.
  const std::size_t plotPixels = PlotPixels(options.width);
  const TimeAxis axis(rows, plotPixels);
  chart.columns = axis.columns();
  chart.timeTicksWanted = std::max<std::size_t>(
      2, static_cast<std::size_t>(static_cast<double>(plotPixels) / metrics.timeLabelPixels));
  chart.timeTicks = TimeTicks(bars, chart.timeTicksWanted, options.firstRow);

  // The price: candlesticks where there is room and the file has opens and
  // closes; the high-low band and the median otherwise.
  const auto high = [&](std::size_t b) { return Placeable(bars.high[b]); };
  const auto low = [&](std::size_t b) { return Placeable(bars.low[b]); };
  const auto median = [&](std::size_t b) {
    return Placeable((static_cast<double>(bars.high[b]) + static_cast<double>(bars.low[b])) / 2);
  };
  const auto open = [&](std::size_t b) { return Placeable(bars.open[b]); };
  const auto close = [&](std::size_t b) { return Placeable(bars.close[b]); };
  Panel price;
  price.kind = Panel::Kind::Price;
  price.title = "Price";
  price.height = priceHeight;
  const auto highs = axis.Reduce(FiniteOnly(high)), lows = axis.Reduce(FiniteOnly(low));
  std::vector<double> prices = Finite(highs);
  for (const double v : Finite(lows)) prices.push_back(v);
  SetRange(price, ValueRange(prices), wantedTicks(priceHeight));
  chart.candles = bars.hasCandles();
  if (chart.candles &&
      static_cast<double>(plotPixels) >= metrics.candlePixels * static_cast<double>(rows)) {
    for (std::size_t b = 0; b < rows; ++b) {
      const double o = bars.open[b], h = bars.high[b], l = bars.low[b], c = bars.close[b];
      if (std::isfinite(o) && std::isfinite(h) && std::isfinite(l) && std::isfinite(c))
        price.candles.push_back({b, o, h, l, c});
    }
    price.legend = {{"candlesticks: open to close, rising", colors.rising, true},
                    {"falling", colors.falling, true}};
  } else {
    price.legend = {{"high-low range", colors.band, true}, {"median price", colors.median, false}};
    price.bands.push_back({highs, lows, colors.band});
    price.lines.push_back({axis.Reduce(FiniteOnly(median)), colors.median});
  }
  if (!chart.warmUp.empty()) price.legend.push_back({"warm-up: no value", colors.warmUp, true});
  if (!chart.settling.empty())
    price.legend.push_back({"settling: no cycle yet", colors.settling, true});
  MarkClipped(price, axis, [&](std::size_t b) -> std::optional<double> {
    const std::optional<double> h = high(b), l = low(b);
    if (h && *h > price.hi) return h;
    return l;
  });
  if (!price.candles.empty()) {  // the last close, where candlesticks are drawn
    if (const std::optional<double> last = Newest(rows, close)) {
      const std::optional<double> first = open(rows - 1);
      price.lastValues.push_back({*last, ValueLabel(*last, price),
                                  first && *last < *first ? colors.falling : colors.rising});
    }
  } else if (const std::optional<double> last = Newest(rows, median)) {
    price.lastValues.push_back({*last, ValueLabel(*last, price), colors.median});
  }
  if (options.keepBars) {
    using Role = Track::Role;
    price.tracks.push_back({"high", colors.band, Role::Upper, Copy(rows, high)});
    price.tracks.push_back({"low", colors.band, Role::Lower, Copy(rows, low)});
    price.tracks.push_back({"median", colors.median, Role::Line, Copy(rows, median)});
    if (chart.candles) {
      price.tracks.push_back({"open", colors.mutedText, Role::Hidden, Copy(rows, open)});
      price.tracks.push_back({"close", colors.mutedText, Role::Hidden, Copy(rows, close)});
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
    const char* color = colors.series[i % colors.series.size()];
    Panel panel;
    panel.title = info.title;
    panel.height = seriesHeight;
    const auto columns = axis.Reduce(FiniteOnly(valueAt));
    const Bounds* bounds = nullptr;
    for (const Bounds& b : NaturalBounds) bounds = b.selector == info.selector ? &b : bounds;
    if (info.selector == Phase) {
      // A full turn, ticked at the quarters.
      panel.lo = -12;
      panel.hi = 372;
      panel.ticks = FixedTicks({0, 90, 180, 270, 360}, 90);
    } else if (bounds != nullptr) {
      // Every value, rounded out to ticks within the bounds.
      double lo = bounds->hi, hi = bounds->lo;
      for (const Column& c : columns) {
        if (c.drawn()) {
          lo = std::min(lo, std::max(c.min, bounds->lo));
          hi = std::max(hi, std::min(c.max, bounds->hi));
        }
      }
      if (!(lo < hi)) {
        lo = std::max(bounds->lo, lo - 1);
        hi = std::min(bounds->hi, hi + 1);
        if (!(lo < hi)) std::tie(lo, hi) = std::pair(bounds->lo, bounds->hi);
      }
      const double step = NiceStep(hi - lo, std::max(1, wantedTicks(seriesHeight)));
      lo = std::max(bounds->lo, std::floor(lo / step) * step);
      hi = std::min(bounds->hi, std::ceil(hi / step) * step);
      const double pad = (hi - lo) * 0.04;  // lines at the ends stay clear of the frame
      panel.ticks = ValueTicks(lo, hi, wantedTicks(seriesHeight));
      panel.lo = lo - pad;
      panel.hi = hi + pad;
    } else {
      // Floats, not doubles: the range's order statistics are the same, in
      // half the memory.
      std::vector<float> drawn;
      drawn.reserve(rows);  // no second copy while it grows
      for (std::size_t b = 0; b < rows; ++b) {
        const std::optional<double> v = valueAt(b);
        if (v && std::isfinite(*v)) drawn.push_back(static_cast<float>(*v));
      }
      std::pair<double, double> range = FloatValueRange(std::move(drawn));
      if (chart.trust && info.selector == Snr) {
        // The threshold's line stays in view, with room for its label.
        const double t = chart.trust->threshold, pad = (range.second - range.first) * 0.15;
        range = {std::min(range.first, t - pad), std::max(range.second, t + pad)};
      }
      SetRange(panel, range, wantedTicks(seriesHeight));
    }
    panel.legend = {{std::string(info.title) + "  [" + info.name + "]", color, false}};
    if (chart.trust && period) {
      panel.untrustedShaded = true;
      panel.legend.push_back({chart.trust->legend, colors.untrusted, true});
    }
    if (chart.trust && info.selector == Snr) {
      char label[48];
      std::snprintf(label, sizeof label, "trust from %.1f dB", chart.trust->threshold);
      panel.levels.push_back({chart.trust->threshold, label, colors.threshold});
    }
    panel.lines.push_back({columns, color});
    MarkClipped(panel, axis, valueAt);
    if (const std::optional<double> last = Newest(rows, valueAt))
      panel.lastValues.push_back({*last, ValueLabel(*last, panel), color});
    if (options.keepBars)
      panel.tracks.push_back({info.name, color, Track::Role::Line, Copy(rows, valueAt)});
    chart.panels.push_back(std::move(panel));
  }

  if (options.keepBars && bars.hasTime) {
    chart.times.reserve(rows);
    for (std::size_t b = 0; b < rows; ++b) chart.times.emplace_back(bars.TimeOf(b));
  }
  if (options.keepBars && bars.timed()) chart.marks = bars.marks;
  // Layout: the left margin fits the widest value label.
  std::size_t widest = 0;
  for (const Panel& panel : chart.panels) {
    for (const ValueTick& tick : panel.ticks) widest = std::max(widest, tick.label.size());
  }
  chart.left = std::max(metrics.minLeft, 12 + metrics.charWidth * static_cast<double>(widest));
  chart.plotWidth = options.width - chart.left - metrics.right;
  double top = metrics.titleHeight;
  for (Panel& panel : chart.panels) {
    top += metrics.panelGap;
    panel.top = top;
    top += panel.height;
  }
  chart.timeLabelY = top + 20;
  chart.height = options.height > 0 ? options.height : top + metrics.axisHeight;
  return chart;
}

}  // namespace cycleperiod::cli

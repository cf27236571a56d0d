#include "draw/chart_model.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <limits>
#include <optional>
#include <tuple>

#include "draw/chart_layout.h"
#include "draw/value_text.h"
#include "read/data_error.h"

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
constexpr Bounds NaturalBounds[] = {{SmoothPeriod, 0, LongestCycle},
                                    {InstPeriod, 0, LongestCycle},
                                    {DeltaPhase, MinPhaseChange, MaxPhaseChange},
                                    {PhaseAngle, 0, M_PI / 2}};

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

// The decimals of a panel's tags: a digit more than its ticks show; -1
// where the ticks are in exponent form, and so the tags.
int TagDecimals(const Panel& panel) {
  int decimals = 0;
  for (const ValueTick& tick : panel.ticks) {
    if (tick.label.find('e') != std::string::npos) return -1;
    const std::size_t dot = tick.label.find('.');
    if (dot != std::string::npos)
      decimals = std::max(decimals, static_cast<int>(tick.label.size() - dot - 1));
  }
  return std::min(decimals + 1, 8);
}

// A value's tag, as the panel's read-out writes it.
std::string ValueLabel(double v, const Panel& panel) {
  if (panel.decimals < 0) {
    char text[64];
    std::snprintf(text, sizeof text, "%.4e", v);
    return text;
  }
  return TagNumber(v, panel.decimals);
}

// The newest bar with a finite value of a series, and that value.
template <typename ValueOf>
std::optional<std::pair<std::size_t, double>> Newest(std::size_t bars, ValueOf valueOf) {
  for (std::size_t b = bars; b-- > 0;) {
    const std::optional<double> v = valueOf(b);
    if (v && std::isfinite(*v)) return std::pair(b, *v);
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

// One decimal, none on a whole number of decibels ("12 dB", "13.5 dB").
char* Decibels(char (&text)[32], double db) {
  std::snprintf(text, sizeof text, db == std::round(db) ? "%.0f dB" : "%.1f dB", db);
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
    trust.reason = "prices too small";
  } else {
    trust.legend = std::string("SNR under ") + Decibels(at, trust.threshold) +
                   " or a period that has not held: cycle not to be trusted";
    trust.reason = "not trusted";
  }
  return trust;
}

// "1,000 bars, 2004-08-19 to 2008-08-18".
std::string Subtitle(const ChartBars& bars) {
  std::string subtitle = Plural(bars.size(), "bar");
  if (bars.hasTime && bars.size() > 0) {
    subtitle +=
        ", " + std::string(bars.TimeOf(0)) + " to " + std::string(bars.TimeOf(bars.size() - 1));
  }
  return subtitle;
}

// Panel heights: natural, or shares of the height asked for (the price
// panel two shares, each series one).
struct PanelHeights {
  double price, series;
};
PanelHeights PanelHeightsFor(std::size_t panels, const ChartOptions& options,
                             const ChartMetrics& metrics) {
  if (!(options.height > 0)) return {metrics.pricePanelHeight, metrics.seriesPanelHeight};
  const double room = options.height - metrics.titleHeight - metrics.axisHeight -
                      static_cast<double>(panels) * metrics.panelGap;
  const double share = room / static_cast<double>(panels + 1);
  return {2 * share, share};
}

int WantedTicks(double height, const ChartMetrics& metrics) {
  return static_cast<int>(height / metrics.valueTickPixels);
}

// A price on a logarithmic scale must lie above zero: the first bar
// whose low (or high) does not is refused, by its time or its number.
void CheckLogPrices(const ChartBars& bars) {
  for (std::size_t b = 0; b < bars.size(); ++b) {
    const double low = std::min(bars.low[b], bars.high[b]);
    if (!(low <= 0)) continue;  // NaN: no price to draw
    char price[64];
    std::snprintf(price, sizeof price, "%.9g", low);
    const std::string which = bars.hasTime ? "the bar of " + std::string(bars.TimeOf(b))
                                           : "bar " + std::to_string(b + 1) + " (oldest first)";
    throw DataError("--price-scale log: " + which + " has a price of " + price +
                    ", and a logarithmic scale needs prices above zero (draw it with "
                    "--price-scale linear)");
  }
}

// The price: candlesticks where there is room and the file has opens and
// closes; the high-low band and the median otherwise.
Panel PricePanel(const ChartBars& bars, const TimeAxis& axis, const ChartOptions& options,
                 const ChartModel& chart, double height) {
  const ChartPalette& colors = chart.style.palette;
  const ChartMetrics& metrics = chart.style.metrics;
  const std::size_t rows = bars.size();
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
  price.height = height;
  const auto highs = axis.Reduce(FiniteOnly(high)), lows = axis.Reduce(FiniteOnly(low));
  std::vector<double> prices = Finite(highs);
  for (const double v : Finite(lows)) prices.push_back(v);
  if (options.logPrice) {
    CheckLogPrices(bars);
    for (double& v : prices) v = std::log10(v);
    const auto [lo, hi] = ValueRange(prices);
    price.log = true;
    price.lo = std::pow(10.0, lo);
    price.hi = std::pow(10.0, hi);
    price.ticks = LogTicks(price.lo, price.hi, WantedTicks(height, metrics));
  } else {
    SetRange(price, ValueRange(prices), WantedTicks(height, metrics));
  }
  price.decimals = TagDecimals(price);
  const std::vector<LegendEntry> candleLegend = {
      {"candlesticks: open to close, rising (hollow)", colors.rising, LegendEntry::Swatch::Hollow},
      {"falling (filled)", colors.falling, LegendEntry::Swatch::Band}};
  if (chart.candles && static_cast<double>(PlotPixels(options.width)) >=
                           metrics.candlePixels * static_cast<double>(rows)) {
    for (std::size_t b = 0; b < rows; ++b) {
      const double o = bars.open[b], h = bars.high[b], l = bars.low[b], c = bars.close[b];
      if (std::isfinite(o) && std::isfinite(h) && std::isfinite(l) && std::isfinite(c))
        price.candles.push_back({b, o, h, l, c});
    }
    price.legend = candleLegend;
  } else {
    price.legend = {{"high-low range", colors.band, LegendEntry::Swatch::Band},
                    {"median price", colors.median, LegendEntry::Swatch::Line}};
    price.bands.push_back({highs, lows, colors.band});
    price.lines.push_back({axis.Reduce(FiniteOnly(median)), colors.median});
  }
  if (chart.candles) price.candleLegend = candleLegend;
  const auto spans = [&](std::vector<LegendEntry>& legend) {
    if (!chart.warmUp.empty())
      legend.push_back({"warm-up: no value", colors.warmUp, LegendEntry::Swatch::Band});
    if (!chart.settling.empty())
      legend.push_back({"settling: no cycle yet", colors.settling, LegendEntry::Swatch::Band});
  };
  spans(price.legend);
  if (chart.candles) spans(price.candleLegend);
  MarkClipped(price, axis, [&](std::size_t b) -> std::optional<double> {
    const std::optional<double> h = high(b), l = low(b);
    if (h && *h > price.hi) return h;
    return l;
  });
  if (!price.candles.empty()) {  // the last close, where candlesticks are drawn
    if (const auto last = Newest(rows, close)) {
      const std::optional<double> first = open(last->first);
      price.lastValues.push_back({last->second, ValueLabel(last->second, price),
                                  first && last->second < *first ? colors.falling : colors.rising});
    }
  } else if (const auto last = Newest(rows, median)) {
    price.lastValues.push_back({last->second, ValueLabel(last->second, price), colors.median});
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
  return price;
}

// A bounded series' range: every value, rounded out to ticks within its
// bounds, never clipped.
void SetBoundedRange(Panel& panel, const std::vector<Column>& columns, const Bounds& bounds,
                     int wanted) {
  double lo = bounds.hi, hi = bounds.lo;
  for (const Column& c : columns) {
    if (c.drawn()) {
      lo = std::min(lo, std::max(c.min, bounds.lo));
      hi = std::max(hi, std::min(c.max, bounds.hi));
    }
  }
  if (!(lo < hi)) {
    lo = std::max(bounds.lo, lo - 1);
    hi = std::min(bounds.hi, hi + 1);
    if (!(lo < hi)) std::tie(lo, hi) = std::pair(bounds.lo, bounds.hi);
  }
  const double step = NiceStep(hi - lo, std::max(1, wanted));
  lo = std::max(bounds.lo, std::floor(lo / step) * step);
  hi = std::min(bounds.hi, std::ceil(hi / step) * step);
  const double pad = (hi - lo) * 0.04;  // lines at the ends stay clear of the frame
  panel.ticks = ValueTicks(lo, hi, wanted);
  panel.lo = lo - pad;
  panel.hi = hi + pad;
}

// The range of a series panel: a full turn for the phase, the bounds of a
// bounded series, the robust range of the values otherwise (on the SNR
// panel, with the threshold in view and room for its label).
template <typename ValueOf>
void SetSeriesRange(Panel& panel, const SeriesInfo& info, const std::vector<Column>& columns,
                    std::size_t rows, ValueOf valueAt, const std::optional<Trust>& trust,
                    int wanted) {
  const Bounds* bounds = nullptr;
  for (const Bounds& b : NaturalBounds) bounds = b.selector == info.selector ? &b : bounds;
  if (info.selector == Phase) {
    // A full turn, ticked at the quarters.
    panel.lo = -12;
    panel.hi = 372;
    panel.ticks = FixedTicks({0, 90, 180, 270, 360}, 90);
    return;
  }
  if (bounds != nullptr) return SetBoundedRange(panel, columns, *bounds, wanted);
  // Floats, not doubles: the range's order statistics are the same, in
  // half the memory.
  std::vector<float> drawn;
  drawn.reserve(rows);  // no second copy while it grows
  for (std::size_t b = 0; b < rows; ++b) {
    const std::optional<double> v = valueAt(b);
    if (v && std::isfinite(*v)) drawn.push_back(static_cast<float>(*v));
  }
  std::pair<double, double> range = FloatValueRange(std::move(drawn));
  if (trust && info.selector == Snr) {
    const double t = trust->threshold, pad = (range.second - range.first) * 0.15;
    range = {std::min(range.first, t - pad), std::max(range.second, t + pad)};
  }
  SetRange(panel, range, wanted);
}

// The tag of a period: "≥ 50" at the longest period, its time where the
// bars have one, and why it is not to be trusted when it is not.
LastValue PeriodTag(std::size_t bar, double value, const Panel& panel, const ChartModel& chart,
                    const std::string& color) {
  LastValue tag{value, ValueLabel(value, panel), color, {}};
  if (value >= LongestCycle - 0.5) tag.label = "\u2265 " + TagNumber(LongestCycle, 0);
  if (chart.barSeconds) tag.notes.push_back("\u2248 " + DurationText(value * *chart.barSeconds));
  if (chart.trust && !chart.trust->Trusted(bar)) tag.notes.push_back(chart.trust->reason);
  return tag;
}

// One series' panel. Bars without a value are gaps (NaN), and so are the
// periods of the settling span, which are not real zeros. The periods are
// drawn plainly where the cycle is to be trusted and faded elsewhere.
Panel SeriesPanel(const ChartBars& bars, std::size_t i, const TimeAxis& axis,
                  const ChartOptions& options, const ChartModel& chart, double height) {
  const ChartPalette& colors = chart.style.palette;
  const std::size_t rows = bars.size();
  const SeriesInfo& info = bars.infos[i];
  const std::deque<float>& values = bars.series[i];
  const bool period = info.selector == SmoothPeriod || info.selector == InstPeriod;
  const auto settling = [&](std::size_t b) {
    return b >= chart.settling.begin && b < chart.settling.end;
  };
  const auto valueAt = [&](std::size_t b) -> std::optional<double> {
    if (period && settling(b)) return std::nullopt;
    return Placeable(values[b]);
  };
  const std::string color = colors.SeriesColor(info.selector);
  const int wanted = WantedTicks(height, chart.style.metrics);
  Panel panel;
  panel.title = info.title;
  panel.height = height;
  panel.period = period;
  const auto columns = axis.Reduce(FiniteOnly(valueAt));
  SetSeriesRange(panel, info, columns, rows, valueAt, chart.trust, wanted);
  panel.decimals = TagDecimals(panel);
  panel.legend = {{std::string(info.title) + "  [" + info.name + "]", color}};
  const bool faded = chart.trust && period;
  if (faded) {
    panel.untrustedShaded = true;
    panel.legend.push_back({"dashed: not to be trusted", color, LegendEntry::Swatch::Dashed});
    panel.legend.push_back({chart.trust->legend, colors.untrusted, LegendEntry::Swatch::Band});
    const Trust& trust = *chart.trust;
    const auto trusted = [&](std::size_t b) -> std::optional<double> {
      return trust.Trusted(b) ? valueAt(b) : std::nullopt;
    };
    // The faded line reaches the trusted bars on either side, so that the
    // period runs on unbroken.
    const auto untrusted = [&](std::size_t b) -> std::optional<double> {
      const bool near = !trust.Trusted(b) || (b > 0 && !trust.Trusted(b - 1)) ||
                        (b + 1 < rows && !trust.Trusted(b + 1));
      return near ? valueAt(b) : std::nullopt;
    };
    panel.lines.push_back({axis.Reduce(FiniteOnly(trusted)), color});
    panel.lines.push_back({axis.Reduce(FiniteOnly(untrusted)), color, true});
  } else {
    panel.lines.push_back({columns, color});
  }
  if (chart.trust && info.selector == Snr) {
    char db[32];
    char label[48];
    std::snprintf(label, sizeof label, "trust from %s", Decibels(db, chart.trust->threshold));
    panel.levels.push_back({chart.trust->threshold, label, colors.threshold});
  }
  MarkClipped(panel, axis, valueAt);
  if (const auto last = Newest(rows, valueAt)) {
    panel.lastValues.push_back(
        period ? PeriodTag(last->first, last->second, panel, chart, color)
               : LastValue{last->second, ValueLabel(last->second, panel), color, {}});
  }
  if (options.keepBars) {
    panel.tracks.push_back({info.name, color, Track::Role::Line, Copy(rows, valueAt), faded});
  }
  return panel;
}

}  // namespace

bool Trust::Trusted(std::size_t bar) const {
  const auto after = std::upper_bound(untrusted.begin(), untrusted.end(), bar,
                                      [](std::size_t b, const Span& s) { return b < s.begin; });
  return after == untrusted.begin() || std::prev(after)->end <= bar;
}

ChartModel BuildChart(const ChartBars& bars, const ChartOptions& options) {
  ChartModel chart;
  const ChartMetrics& metrics = chart.style.metrics;
  chart.width = options.width;
  chart.title = options.title;
  chart.bars = bars.size();
  chart.firstRow = options.firstRow;
  chart.subtitle = Subtitle(bars);
  const std::size_t rows = bars.size();
  chart.warmUp = bars.warmUp;
  chart.settling = bars.settling;
  chart.trust = TrustOf(bars, options, chart.settling.empty() ? chart.warmUp : chart.settling);
  chart.barSeconds = bars.BarSeconds();
  chart.candles = bars.hasCandles();

  // Columns are fixed before the margins are known: margins a little wider
  // than the least cost a column a few bars at most.
  const std::size_t plotPixels = PlotPixels(options.width);
  const TimeAxis axis(rows, plotPixels);
  chart.columns = axis.columns();
  chart.timeTicksWanted = std::max<std::size_t>(
      2, static_cast<std::size_t>(static_cast<double>(plotPixels) / metrics.timeLabelPixels));
  chart.timeTicks = TimeTicks(bars, chart.timeTicksWanted, options.firstRow);

  const PanelHeights heights = PanelHeightsFor(bars.series.size() + 1, options, metrics);
  chart.panels.push_back(PricePanel(bars, axis, options, chart, heights.price));
  for (std::size_t i = 0; i < bars.series.size(); ++i)
    chart.panels.push_back(SeriesPanel(bars, i, axis, options, chart, heights.series));

  if (options.keepBars && bars.hasTime) {
    chart.times.reserve(rows);
    for (std::size_t b = 0; b < rows; ++b) chart.times.emplace_back(bars.TimeOf(b));
  }
  if (options.keepBars && bars.timed()) chart.marks = bars.marks;
  LayOut(chart, options);
  return chart;
}

}  // namespace cycleperiod::cli

// The chart: one model (axes, ranges, spans, marks, windows) and its three
// renderings, SVG, PNG and the interactive page. The page itself is tested
// in a real browser (tests/browser).
#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>

#include "cli_fixture.h"
#include "draw/chart_model.h"
#include "draw/html_renderer.h"
#include "draw/plot.h"
#include "draw/png_renderer.h"
#include "draw/svg_renderer.h"
#include "draw/value_axis.h"
#include "draw/value_text.h"
#include "measure/measure.h"
#include "measure/row_window.h"
#include "read/data_error.h"

namespace cycleperiod::cli {
namespace {

namespace fs = std::filesystem;

// Bars of a clean cycle at `level`, `step` seconds apart from `start`
// (Unix seconds), with time stamps as ISO text.
PriceTable TimedCycle(std::size_t bars, double period, std::int64_t start, std::int64_t step,
                      double level = 100) {
  PriceTable table;
  table.timeName = "time";
  for (std::size_t b = 0; b < bars; ++b) {
    const double median = level * (1 + 0.03 * std::sin(2 * M_PI * static_cast<double>(b) / period));
    table.high.push_back(static_cast<float>(median + level * 0.002));
    table.low.push_back(static_cast<float>(median - level * 0.002));
    const std::time_t t = static_cast<std::time_t>(start + step * static_cast<std::int64_t>(b));
    std::tm tm{};
    gmtime_r(&t, &tm);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &tm);
    table.timeText += text;
    table.timeEnds.push_back(table.timeText.size());
  }
  return table;
}

// A clean cycle of `period` bars, one unit high, with daily dates from
// 2020-01-01 (30-day months, enough for text comparisons) and, if asked,
// opens and closes.
PriceTable Cycle(std::size_t bars, double period, bool candles = false) {
  PriceTable table;
  table.timeName = "date";
  for (std::size_t b = 0; b < bars; ++b) {
    const double median = 100 + 3 * std::sin(2 * M_PI * static_cast<double>(b) / period);
    table.high.push_back(static_cast<float>(median + 0.5));
    table.low.push_back(static_cast<float>(median - 0.5));
    if (candles) {
      table.open.push_back(static_cast<float>(median - 0.2));
      table.close.push_back(static_cast<float>(median + (b % 2 ? 0.3 : -0.3)));
    }
    char date[64];
    std::snprintf(date, sizeof date, "%04zu-%02zu-%02zu", 2020 + b / 360, 1 + b / 30 % 12,
                  1 + b % 30);
    table.timeText += date;
    table.timeEnds.push_back(table.timeText.size());
  }
  return table;
}

std::vector<const SeriesInfo*> Named(std::initializer_list<const char*> names) {
  std::vector<const SeriesInfo*> series;
  for (const char* name : names) series.push_back(FindSeries(name));
  return series;
}

// One series of every row, measured on its own (the chart's smoothed period
// and signal-to-noise figure, whatever a run writes).
std::vector<float> ValuesOf(const PriceTable& table, const char* name) {
  return Measure(table, Named({name})).series.front().values;
}

// The chart of a measured table as the host draws it.
std::string RenderTable(PlotFormat format, const PriceTable& table, const Measurement& m,
                        const ChartOptions& options) {
  return RenderPlot(format, ChartBarsOf(table, m, options.smoothPeriod, options.snr), options);
}

// ---- value axes ------------------------------------------------------------

// Every panel gets 3 to 7 ticks at multiples of one round step, inside its
// range, with labels that tell them apart.
void ExpectReadable(double lo, double hi) {
  SCOPED_TRACE("range " + std::to_string(lo) + " to " + std::to_string(hi));
  for (int wanted : {2, 3, 5, 8}) {
    const std::vector<ValueTick> ticks = ValueTicks(lo, hi, wanted);
    ASSERT_GE(ticks.size(), 3u);
    ASSERT_LE(ticks.size(), 7u);
    const double step = ticks[1].value - ticks[0].value;
    for (std::size_t i = 0; i < ticks.size(); ++i) {
      EXPECT_GE(ticks[i].value, lo);
      EXPECT_LE(ticks[i].value, hi);
      if (i > 0) {
        EXPECT_NEAR(ticks[i].value - ticks[i - 1].value, step, std::fabs(step) * 1e-6);
        EXPECT_NE(ticks[i].label, ticks[i - 1].label);
      }
    }
    // A round step: 1, 2, 2.5 or 5 times a power of ten.
    const double mantissa = step / std::pow(10.0, std::floor(std::log10(step) + 1e-12));
    EXPECT_TRUE(std::fabs(mantissa - 1) < 1e-9 || std::fabs(mantissa - 2) < 1e-9 ||
                std::fabs(mantissa - 2.5) < 1e-9 || std::fabs(mantissa - 5) < 1e-9)
        << "step " << step;
  }
}

TEST(ChartValueAxis, EveryRangeGetsThreeToSevenRoundTicks) {
  // The in-phase panel of a daily file once showed only "0" for -18 to 16.
  const std::pair<double, double> ranges[] = {
      {-19.7, 17.7},   {-0.5, 0.5},  {0, 1},         {99.5, 100.5}, {-5.3, 12.1},
      {0.001, 0.0013}, {1e-9, 3e-9}, {3.2e8, 3.9e8}, {-1e30, 2e30}, {7, 19}};
  for (const auto& [lo, hi] : ranges) ExpectReadable(lo, hi);
  // Flat panels far from zero get ranges a millionth of their value wide.
  for (const double flat : {1e16, 3e15, 1e-20, 42.0}) {
    const auto [lo, hi] = ValueRange({flat, flat});
    ExpectReadable(lo, hi);
  }
  std::mt19937_64 random(16);
  std::uniform_real_distribution<double> unit(0, 1);
  for (int i = 0; i < 2000; ++i) {
    const double scale = std::pow(10.0, std::floor(unit(random) * 24) - 12);
    const double lo = (unit(random) - 0.5) * 10 * scale;
    ExpectReadable(lo, lo + scale * (0.05 + unit(random) * 20));
    if (HasFailure()) break;
  }
}

TEST(ChartValueAxis, QuarterStepsKeepTheirDecimal) {
  const std::vector<ValueTick> ticks = ValueTicks(7, 19, 5);
  std::vector<std::string> labels;
  for (const ValueTick& t : ticks) labels.push_back(t.label);
  EXPECT_EQ(labels, (std::vector<std::string>{"7.5", "10.0", "12.5", "15.0", "17.5"}));
}

// ---- the model ---------------------------------------------------------------

TEST(ChartModelTest, PhaseIsTickedAtItsQuarters) {
  const PriceTable table = Cycle(300, 20);
  const Measurement m = Measure(table, Named({"phase"}));
  const ChartModel chart = BuildChart(table, m, ChartOptions{});
  const Panel& phase = chart.panels.at(1);
  std::vector<double> values;
  std::vector<std::string> labels;
  for (const ValueTick& t : phase.ticks) {
    values.push_back(t.value);
    labels.push_back(t.label);
  }
  EXPECT_EQ(values, (std::vector<double>{0, 90, 180, 270, 360}));
  EXPECT_EQ(labels, (std::vector<std::string>{"0", "90", "180", "270", "360"}));
  EXPECT_LT(phase.lo, 0);
  EXPECT_GT(phase.hi, 360);
  EXPECT_TRUE(phase.note.empty());
}

// The warm-up (no value) and the settling span (a smoothed period under the
// shortest cycle) are told apart; the periods of the settling span are not
// drawn.
TEST(ChartModelTest, WarmUpAndSettlingSpans) {
  const PriceTable table = Cycle(200, 20);
  const Measurement m = Measure(table, Named({"smooth-period", "snr"}));
  const std::vector<float>& smooth = m.series[0].values;
  // The settling span lasts until the period first reaches the shortest
  // cycle: the first non-zero periods lie below it (the line would climb
  // out of nothing).
  std::size_t firstNonZero = CYCLEPERIOD_WARM_UP_BARS, firstPeriod = firstNonZero;
  while (smooth[firstNonZero] == 0) ++firstNonZero;
  while (smooth[firstPeriod] < ShortestCycle) ++firstPeriod;
  ASSERT_GT(firstPeriod, firstNonZero);
  ASSERT_GT(firstPeriod, 20u);  // a clean 20-bar cycle takes some bars to read

  ChartOptions options;
  options.smoothPeriod = &smooth;
  const ChartModel chart = BuildChart(table, m, options);
  EXPECT_EQ(chart.warmUp.begin, 0u);
  EXPECT_EQ(chart.warmUp.end, 7u);
  EXPECT_EQ(chart.settling.begin, 7u);
  EXPECT_EQ(chart.settling.end, firstPeriod);
  ASSERT_EQ(chart.columns, 200u);  // one bar per column
  const std::vector<Column>& period = chart.panels[1].lines[0].columns;
  const std::vector<Column>& snr = chart.panels[2].lines[0].columns;
  for (std::size_t b = 0; b < 200; ++b) {
    SCOPED_TRACE(b);
    EXPECT_EQ(period[b].drawn(), b >= firstPeriod);  // no zeros drawn while settling
    EXPECT_EQ(snr[b].drawn(), b >= 7);               // real values from the first measured bar
  }

  // Without the smoothed period there is no settling span.
  EXPECT_TRUE(BuildChart(table, m, ChartOptions{}).settling.empty());
}

// Spikes past the range are marked at the edge and counted in the legend,
// infinities (a zero denominator) among them.
TEST(ChartModelTest, ClippedValuesAreMarkedAndCounted) {
  // The range leaves out at most half a percent of the values at each end.
  PriceTable table = Cycle(1000, 20);
  Measurement m = Measure(table, Named({"in-phase"}));
  std::vector<float>& v = m.series[0].values;
  for (std::size_t b = 7; b < v.size(); ++b)
    v[b] = static_cast<float>(std::sin(0.3 * static_cast<double>(b)));
  v[100] = 1e6f;
  v[101] = 2e6f;
  v[300] = -1e6f;
  v[350] = std::numeric_limits<float>::infinity();
  const ChartModel chart = BuildChart(table, m, ChartOptions{});
  const Panel& panel = chart.panels[1];
  EXPECT_LT(panel.hi, 1.2);
  EXPECT_GT(panel.lo, -1.2);
  EXPECT_EQ(panel.note, "3 values above, 1 below the range, marked at the edge");
  EXPECT_EQ(panel.above.size(), 3u);  // a column a bar
  EXPECT_EQ(panel.below.size(), 1u);
  const std::string svg = RenderSvg(chart);
  EXPECT_NE(svg.find("3 values above, 1 below the range"), std::string::npos);

  // Nothing past the range, no note and no marks.
  const ChartModel clean = BuildChart(table, Measure(table, Named({"in-phase"})), ChartOptions{});
  EXPECT_TRUE(clean.panels[1].note.empty());
  EXPECT_TRUE(clean.panels[1].above.empty() && clean.panels[1].below.empty());
}

TEST(ChartModelTest, CandlesticksNeedOpensClosesAndThreePixelsABar) {
  struct Case {
    std::size_t bars;
    bool candles;
    double width;
    bool drawn;
  } cases[] = {
      {300, true, 1200, true},    // 1104 pixels for 300 bars
      {380, true, 1200, false},   // under 3 pixels a bar
      {380, true, 1400, true},    // wider
      {300, false, 1200, false},  // no opens and closes
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.bars) + " bars, " + std::to_string(c.width) + " pixels");
    const PriceTable table = Cycle(c.bars, 20, c.candles);
    ChartOptions options;
    options.width = c.width;
    const ChartModel chart = BuildChart(table, Measure(table, Named({"snr"})), options);
    const Panel& price = chart.panels[0];
    EXPECT_EQ(price.candles.size(), c.drawn ? c.bars : 0u);
    EXPECT_EQ(price.bands.empty(), c.drawn);
  }
}

TEST(ChartModelTest, SizeIsWhatWasAsked) {
  const PriceTable table = Cycle(500, 20);
  const Measurement m = Measure(table, Named({"smooth-period", "snr", "phase"}));
  ChartOptions options;
  options.width = 800;
  options.height = MinChartHeight(4);
  const ChartModel chart = BuildChart(table, m, options);
  EXPECT_EQ(chart.width, 800);
  EXPECT_EQ(chart.height, options.height);
  EXPECT_LE(chart.left + chart.plotWidth, 800);
  EXPECT_LE(chart.panels.back().top + chart.panels.back().height, chart.timeLabelY);
  EXPECT_LE(chart.timeLabelY, chart.height);
  for (const Panel& panel : chart.panels) {
    EXPECT_GE(panel.height, 40 - 1e-9);
    EXPECT_GE(panel.ticks.size(), 2u);
  }
  EXPECT_NE(RenderSvg(chart).find("width=\"800.0\" height=\""), std::string::npos);
}

// ---- time axes ---------------------------------------------------------------

// Ticks on round calendar and clock units, on the first bar of each period,
// labelled with what changed there.
TEST(ChartTimeAxis, TicksOnRoundUnitsLabelledWithWhatChanged) {
  struct Case {
    const char* what;
    std::size_t bars;
    std::int64_t start, step;
    std::size_t wanted;
    std::vector<std::string> first;  // the first labels
  } cases[] = {
      // A day of minute bars from 00:00: every three hours, the date named
      // once, as no tick names it.
      {"minutes", 1440, 1710374400, 60, 12, {"Mar 14 03:00", "06:00", "09:00"}},
      // Minute bars from 09:31 over two days: the date once, then times;
      // the year with the first date, as no tick names it.
      {"two days", 2880, 1710408660, 60, 12, {"12:00", "18:00", "Mar 15 2024", "06:00", "12:00"}},
      // 120 days from mid-April: months, the year named once.
      {"120 days", 120, 1208390400 + 86400 * 0, 86400, 12, {"May 2008", "Jun", "Jul", "Aug"}},
      {"new year", 120, 1225497600, 86400, 12, {"Dec", "2009", "Feb"}},
      // Twenty years of days: every two years, on even years.
      {"years", 7300, 946684800, 86400, 12, {"2002", "2004", "2006"}},
      // Forty years of days from mid-1995, three ticks: every two decades,
      // on multiples of twenty years.
      {"decades", 14610, 801964800, 86400, 3, {"2000", "2020"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const PriceTable table = TimedCycle(c.bars, 20, c.start, c.step);
    const ChartBars bars = ChartBarsOf(table, Measure(table, Named({"snr"})), nullptr);
    ASSERT_TRUE(bars.timed());
    const std::vector<TimeTick> ticks = TimeTicks(bars, c.wanted);
    ASSERT_GE(ticks.size(), c.first.size());
    EXPECT_LE(ticks.size(), c.wanted);
    for (std::size_t i = 0; i < c.first.size(); ++i) EXPECT_EQ(ticks[i].label, c.first[i]) << i;
    // Each tick is the first bar of its period: the bar before it lies in
    // the period before.
    for (const TimeTick& tick : ticks) {
      ASSERT_GT(tick.bar, 0u);
      EXPECT_NE(
          ChangedUnits(*WallSeconds(table.time(tick.bar - 1)), *WallSeconds(table.time(tick.bar))),
          0u);
    }
  }
}

// Ticks every few units fall on the calendar and the clock (every 3 months
// on Jan, Apr, Jul, Oct; every 10 minutes on :00, :10), so that they stay
// on the same bars while the window is panned.
TEST(ChartTimeAxis, TicksStayPutWhenPanned) {
  struct Case {
    const char* what;
    std::int64_t start, step;
    std::size_t window, wanted;
  } cases[] = {
      {"minutes from 09:31", 1710408660, 60, 300, 12},
      {"seconds from 10:00:07", 1710410407, 1, 400, 9},
      {"days, two years", 1208390400, 86400, 700, 12},
      {"days, forty years", 801964800, 86400, 14000, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    struct Seen {
      TickRule rule;
      std::int64_t from, to;
      std::vector<std::int64_t> walls;
    };
    std::vector<Seen> seen;
    for (const std::size_t offset : {0u, 7u, 13u, 101u, 250u}) {
      const std::int64_t start = c.start + static_cast<std::int64_t>(offset) * c.step;
      const PriceTable table = TimedCycle(c.window, 20, start, c.step);
      const ChartBars bars = ChartBarsOf(table, Measure(table, Named({"snr"})), nullptr);
      Seen s{TickRuleOf(bars.marks, 0, c.window - 1, c.wanted, bars.markUnit),
             start,
             start + static_cast<std::int64_t>(c.window - 1) * c.step,
             {}};
      for (const TimeTick& tick : TimeTicks(bars, c.wanted))
        s.walls.push_back(*WallSeconds(table.time(tick.bar)));
      ASSERT_GE(s.walls.size(), 2u);
      seen.push_back(s);
    }
    std::size_t compared = 0;
    for (const Seen& a : seen) {
      for (const Seen& b : seen) {
        if (a.rule.unit != b.rule.unit || a.rule.every != b.rule.every) continue;
        // Every tick of one window inside the other (past its first bar,
        // which has no bar before it) is a tick of the other too.
        for (const std::int64_t wall : a.walls) {
          if (wall <= b.from || wall > b.to) continue;
          EXPECT_NE(std::find(b.walls.begin(), b.walls.end(), wall), b.walls.end()) << wall;
          ++compared;
        }
      }
    }
    EXPECT_GT(compared, 20u);
    // On the calendar and the clock: a step of N units falls where the
    // count of units is a multiple of N.
    for (const Seen& s : seen) {
      const std::int64_t every = static_cast<std::int64_t>(s.rule.every);
      for (const std::int64_t wall : s.walls) {
        const std::int64_t days = wall / 86400;
        const CivilDate date = CivilDateOf(days);
        const std::int64_t unitSeconds = UnitSeconds(s.rule.unit);
        if (s.rule.unit < TimeUnit::Day) {
          EXPECT_EQ((wall - days * 86400) % (unitSeconds * every), 0) << wall;
        } else if (s.rule.unit == TimeUnit::Month || s.rule.unit == TimeUnit::Quarter) {
          EXPECT_EQ((date.month - 1) % ((s.rule.unit == TimeUnit::Quarter ? 3 : 1) * every), 0);
        } else if (s.rule.unit >= TimeUnit::Year) {
          EXPECT_EQ(date.year % (UnitCountOf(s.rule.unit).size * every), 0) << date.year;
        }
      }
    }
  }
}

// Unix seconds are UTC; a zone written in the text is not applied.
TEST(ChartTimeAxis, WallTimes) {
  EXPECT_EQ(WallSeconds("1500000000"), 1500000000);
  EXPECT_EQ(WallSeconds("2024-03-14 09:30"), WallSeconds("2024-03-14T09:30:00+02:00"));
  EXPECT_EQ(WallSeconds("2024-03-14 09:30"), WallSeconds("2024-03-14T09:30:00-0500"));
  EXPECT_EQ(WallSeconds("2024-03-14 09:30"), WallSeconds("2024-03-14T09:30:00Z"));
  EXPECT_FALSE(WallSeconds("yesterday"));
  const CivilDate leap = CivilDateOf(*WallSeconds("2024-02-29") / 86400);
  EXPECT_EQ(leap.year * 10000 + leap.month * 100 + leap.day, 20240229);
}

// The store keeps the bars where a unit changes; thinned past its limit,
// it still gives the ticks of the whole table.
TEST(ChartTimeAxis, ThinnedMarksGiveTheSameTicks) {
  const PriceTable table = TimedCycle(20000, 20, 1500000000, 60);
  const Measurement m = Measure(table, Named({"smooth-period"}));
  const ChartBars whole = ChartBarsOf(table, m, nullptr);
  ChartBars kept({m.series[0].info}, true, false, 0, 200);
  for (std::size_t b = 0; b < table.size(); ++b)
    kept.Append(table.high[b], table.low[b], NAN, NAN, table.time(b), &m.series[0].values[b], 0, 0);
  EXPECT_LE(kept.marks.size(), 200u);
  EXPECT_GT(kept.markUnit, 0);
  const std::vector<TimeTick> a = TimeTicks(kept, 10), b = TimeTicks(whole, 10);
  ASSERT_EQ(a.size(), b.size());
  ASSERT_GE(a.size(), 3u);
  for (std::size_t i = 0; i < a.size(); ++i) {
    EXPECT_EQ(a[i].bar, b[i].bar);
    EXPECT_EQ(a[i].label, b[i].label);
  }
}

// ---- trust -----------------------------------------------------------------------

// The period panel shades the bars whose signal-to-noise figure is under
// the threshold, computed even when the run writes only the period; where
// prices are so small that the measure's floor reads above the threshold,
// the threshold is raised over it.
TEST(ChartTrust, ShadesTheBarsUnderTheThreshold) {
  for (const double level : {100.0, 0.01}) {
    SCOPED_TRACE(level);
    const PriceTable table = TimedCycle(600, 20, 1500000000, 86400, level);
    const Measurement m = Measure(table, Named({"smooth-period"}));
    const std::vector<float> smooth = ValuesOf(table, "smooth-period"),
                             snr = ValuesOf(table, "snr");
    ChartOptions options;
    options.smoothPeriod = &smooth;
    options.snr = &snr;
    const ChartModel chart = BuildChart(table, m, options);
    ASSERT_TRUE(chart.trust);
    std::vector<bool> shaded(table.size(), false);
    for (const Span& span : chart.trust->untrusted) {
      for (std::size_t b = span.begin; b < span.end; ++b) shaded[b] = true;
    }
    std::vector<float> trusted(table.size());
    ASSERT_EQ(
        CyclePeriodTrusted(table.high.data(), table.low.data(), static_cast<int32_t>(table.size()),
                           TrustDefaultDb, trusted.data()),
        CYCLEPERIOD_STREAM_OK);
    for (std::size_t b = chart.settling.end; b < table.size(); ++b)
      ASSERT_EQ(shaded[b], trusted[b] == 0.0F) << b;
    EXPECT_TRUE(chart.panels[1].untrustedShaded);
    if (level == 100) {
      // A clean cycle: trusted once settled, at the threshold asked for.
      EXPECT_EQ(chart.trust->threshold, TrustDefaultDb);
      EXPECT_LT(chart.trust->untrusted.size(), 3u);
      EXPECT_EQ(chart.trust->legend,
                "SNR under 12 dB or a period that has not held: cycle not to be trusted");
    } else {
      // A cent: the floor reads far above 12 dB, and nothing is trusted.
      EXPECT_GT(chart.trust->floor, 40);
      EXPECT_EQ(chart.trust->threshold, chart.trust->floor + TrustMarginDb);
      ASSERT_EQ(chart.trust->untrusted.size(), 1u);
      EXPECT_EQ(chart.trust->untrusted[0].end, table.size());
    }
  }
  // Off: nothing shaded.
  const PriceTable table = TimedCycle(200, 20, 1500000000, 86400);
  const Measurement m = Measure(table, Named({"smooth-period", "snr"}));
  ChartOptions off;
  off.snr = &m.series[1].values;
  off.trust = false;
  const ChartModel chart = BuildChart(table, m, off);
  EXPECT_FALSE(chart.trust);
  EXPECT_TRUE(chart.panels[2].levels.empty());
}

// The periods are never clipped: their panels span every value, rounded
// out to ticks within their bounds; unbounded series keep the robust range.
TEST(ChartModelTest, NaturalBoundsAreNeverClipped) {
  PriceTable table = Cycle(1000, 20);
  Measurement m = Measure(table, Named({"smooth-period", "phase-angle"}));
  for (std::size_t b = 7; b < 1000; ++b) {
    m.series[0].values[b] = 6 + 44 * static_cast<float>(b % 499 == 0);  // two peaks at 50
    m.series[1].values[b] = b % 499 == 1 ? 0.0f : 1.0f;
  }
  const ChartModel chart = BuildChart(table, m, ChartOptions{});
  for (const std::size_t p : {std::size_t{1}, std::size_t{2}}) {
    const Panel& panel = chart.panels[p];
    SCOPED_TRACE(panel.title);
    EXPECT_TRUE(panel.note.empty()) << panel.note;
    EXPECT_TRUE(panel.above.empty() && panel.below.empty());
  }
  EXPECT_GE(chart.panels[1].hi, 50);
  EXPECT_LE(chart.panels[1].hi, 52);
  EXPECT_LE(chart.panels[1].ticks.back().value, 50);
  EXPECT_LE(chart.panels[2].lo, 0);
  EXPECT_LE(chart.panels[2].ticks.back().value, M_PI / 2);
}

// ---- what is drawn ---------------------------------------------------------------

struct Image {
  int width = 0, height = 0;
  std::vector<std::uint32_t> pixels;  // 0xRRGGBB
  std::uint32_t At(int x, int y) const { return pixels[static_cast<std::size_t>(y * width + x)]; }
};

Image ReadPng(const std::string& png) {
  struct Reader {
    const std::string* bytes;
    std::size_t at;
  } reader{&png, 0};
  cairo_surface_t* surface = cairo_image_surface_create_from_png_stream(
      [](void* closure, unsigned char* data, unsigned int length) {
        auto* r = static_cast<Reader*>(closure);
        if (r->at + length > r->bytes->size()) return CAIRO_STATUS_READ_ERROR;
        std::memcpy(data, r->bytes->data() + r->at, length);
        r->at += length;
        return CAIRO_STATUS_SUCCESS;
      },
      &reader);
  Image image;
  if (cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS) {
    cairo_surface_flush(surface);
    image.width = cairo_image_surface_get_width(surface);
    image.height = cairo_image_surface_get_height(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    for (int y = 0; y < image.height; ++y) {
      for (int x = 0; x < image.width; ++x) {
        std::uint32_t argb = 0;
        std::memcpy(&argb, data + y * stride + x * 4, 4);
        image.pixels.push_back(argb & 0xFFFFFF);
      }
    }
  }
  cairo_surface_destroy(surface);
  return image;
}

std::uint32_t Rgb(const char* hex) {
  return static_cast<std::uint32_t>(std::strtoul(hex + 1, nullptr, 16));
}

bool Near(std::uint32_t a, std::uint32_t b, int tolerance) {
  for (int shift = 0; shift < 24; shift += 8) {
    const int d = static_cast<int>((a >> shift) & 255) - static_cast<int>((b >> shift) & 255);
    if (std::abs(d) > tolerance) return false;
  }
  return true;
}

// Pixels of about `color` in the box [x0, x1) x [y0, y1).
int Count(const Image& image, double x0, double x1, double y0, double y1, const char* color,
          int tolerance = 24) {
  int n = 0;
  for (int y = std::max(0, static_cast<int>(y0)); y < std::min(image.height, static_cast<int>(y1));
       ++y)
    for (int x = std::max(0, static_cast<int>(x0)); x < std::min(image.width, static_cast<int>(x1));
         ++x)
      n += Near(image.At(x, y), Rgb(color), tolerance);
  return n;
}

// The PNG of a chart, looked at: each series in its own colour in its own
// panel, the trust shading and threshold, each last value's tag right of
// its panel, and the grid lines of both axes where the model puts them, so
// that a blank panel or a shifted axis fails.
TEST(ChartPng, EachSeriesInItsPanelAndAxesWhereTheModelPutsThem) {
  // A cycle, then a random walk: trusted, then not.
  PriceTable table = TimedCycle(400, 25, 1500000000, 86400);
  std::mt19937_64 random(3);
  std::normal_distribution<double> step(0, 1);
  double median = 100;
  for (std::size_t b = 250; b < 400; ++b) {
    median += step(random);
    table.high[b] = static_cast<float>(median + 1.5);
    table.low[b] = static_cast<float>(median - 1.5);
  }
  const Measurement m = Measure(table, Named({"smooth-period", "snr", "phase-ratio"}));
  const std::vector<float> smooth = ValuesOf(table, "smooth-period"), snr = ValuesOf(table, "snr");
  ChartOptions options;
  options.smoothPeriod = &smooth;
  options.snr = &snr;
  const ChartModel chart = BuildChart(table, m, options);
  const std::string png = RenderPng(RenderSvg(chart));
  fs::create_directories(CYCLEPERIOD_TEST_WORK_DIR);
  std::ofstream(fs::path(CYCLEPERIOD_TEST_WORK_DIR) / "chart-looked-at.png", std::ios::binary)
      << png;
  const Image image = ReadPng(png);
  ASSERT_EQ(image.width, 1200);
  const ChartPalette& colors = chart.style.palette;
  const double left = chart.left, right = chart.left + chart.plotWidth;
  ASSERT_TRUE(chart.trust && !chart.trust->untrusted.empty());
  for (std::size_t p = 0; p < chart.panels.size(); ++p) {
    const Panel& panel = chart.panels[p];
    SCOPED_TRACE(panel.title);
    const double top = panel.top, bottom = panel.top + panel.height;
    const std::string& line = panel.lines.at(0).color;
    EXPECT_GT(Count(image, left, right, top, bottom, line.c_str()), 50);
    // Drawn nowhere else: not in the panel below.
    if (p + 1 < chart.panels.size() && p > 0) {
      const Panel& next = chart.panels[p + 1];
      EXPECT_LT(Count(image, left, right, next.top, next.top + next.height, line.c_str(), 8), 5);
    }
    // The newest value's tag, in its colour, right of the panel.
    ASSERT_EQ(panel.lastValues.size(), 1u);
    EXPECT_GT(
        Count(image, right, image.width, top - 8, bottom + 8, panel.lastValues[0].color.c_str(), 4),
        40);
    // Value grid lines on their rows: about the grid's grey, across most
    // of the panel, within a pixel.
    for (const ValueTick& tick : panel.ticks) {
      const double y = panel.Y(tick.value);
      EXPECT_GT(Count(image, left, right, y - 1, y + 2, colors.grid, 12), chart.plotWidth * 0.4)
          << tick.label;
    }
    // Time grid lines on their columns.
    for (const TimeTick& tick : chart.timeTicks) {
      const double x = chart.XOfBar(tick.bar);
      EXPECT_GT(Count(image, x - 1, x + 2, top, bottom, colors.grid, 12), panel.height * 0.3)
          << tick.label;
    }
  }
  const Panel& period = chart.panels[1];
  EXPECT_GT(Count(image, left, right, period.top, period.top + period.height, colors.untrusted, 2),
            500);
  const Panel& snrPanel = chart.panels[2];
  const double threshold = snrPanel.Y(chart.trust->threshold);
  EXPECT_GT(Count(image, left, right, threshold - 1, threshold + 2, colors.threshold, 100),
            chart.plotWidth * 0.4);
}

// ---- what the chart says -------------------------------------------------------

// Tags write numbers as traders do, and periods in time where bars are
// minutes or seconds.
TEST(ChartTags, NumbersAndDurationsAsTradersWriteThem) {
  const std::pair<std::pair<double, int>, const char*> numbers[] = {
      {{106196.64, 1}, "106,196.6"}, {{15571234, 1}, "15.57M"},
      {{2.3e9, 2}, "2.300B"},        {{100, 1}, "100"},
      {{100, 2}, "100.00"},          {{-1234.5, 1}, "-1,234.5"},
      {{999.4, 0}, "999"},           {{-0.04, 1}, "0.0"},
      {{0.00123, 5}, "0.00123"},     {{3e15, 1}, "3.000e+15"}};
  for (const auto& [in, text] : numbers) EXPECT_EQ(TagNumber(in.first, in.second), text);
  EXPECT_EQ(DurationText(42), "42 s");
  EXPECT_EQ(DurationText(21 * 60), "21 min");
  EXPECT_EQ(DurationText(3.5 * 3600), "3.5 h");
  EXPECT_EQ(DurationText(7.5), "7.5 s");
}

// Minute bars with gaps between sessions have a time per bar; daily bars
// and unevenly spaced ones do not.
TEST(ChartTags, IntradayBarsHaveATimePerBar) {
  const auto secondsOf = [](const PriceTable& table) {
    return ChartBarsOf(table, Measure(table, Named({"snr"})), nullptr).BarSeconds();
  };
  // Four sessions of 390 minute bars from 09:30, a night between them.
  PriceTable sessions;
  sessions.timeName = "time";
  for (int day = 0; day < 4; ++day) {
    const PriceTable one = TimedCycle(390, 20, 1710149400 + day * 86400, 60);
    for (std::size_t b = 0; b < one.size(); ++b) {
      sessions.high.push_back(one.high[b]);
      sessions.low.push_back(one.low[b]);
      sessions.timeText += one.time(b);
      sessions.timeEnds.push_back(sessions.timeText.size());
    }
  }
  EXPECT_EQ(secondsOf(sessions), 60);
  EXPECT_EQ(secondsOf(TimedCycle(300, 20, 1710423000, 5)), 5);
  EXPECT_FALSE(secondsOf(TimedCycle(300, 20, 1710423000, 86400)));
  EXPECT_FALSE(secondsOf(Cycle(300, 20)));
  // The period's tag gives its time, the read-out the same (the page).
  const Measurement m = Measure(sessions, Named({"smooth-period"}));
  const std::vector<float> smooth = ValuesOf(sessions, "smooth-period");
  ChartOptions options;
  options.smoothPeriod = &smooth;
  const ChartModel chart = BuildChart(sessions, m, options);
  ASSERT_EQ(chart.barSeconds, 60);
  const LastValue& tag = chart.panels[1].lastValues.at(0);
  ASSERT_FALSE(tag.notes.empty());
  EXPECT_EQ(tag.notes[0], "\u2248 " + DurationText(tag.value * 60));
  EXPECT_NE(
      RenderHtml(BuildChart(ChartBarsOf(sessions, m, &smooth), options)).find("\"barSeconds\":60"),
      std::string::npos);
  // Across the nights, the time labels do not overlap: the close's tick
  // gives way to the next session's date.
  for (std::size_t i = 1; i < chart.timeTicks.size(); ++i) {
    const TimeTick &a = chart.timeTicks[i - 1], &b = chart.timeTicks[i];
    const double room =
        chart.style.metrics.charWidth * static_cast<double>(a.label.size() + b.label.size()) / 2;
    EXPECT_GT(chart.XOfBar(b.bar) - chart.XOfBar(a.bar), room) << a.label << " " << b.label;
  }
}

// The period is drawn plainly where its cycle is to be trusted and faded
// (dashed) where not, from the chart's trust flag; the newest value's tag
// says when it is not to be trusted, and "≥ 50" at the longest period.
TEST(ChartTrust, ThePeriodIsPlainWhereTrustedAndFadedElsewhere) {
  // A cycle, then a random walk: trusted, then not.
  PriceTable table = TimedCycle(400, 25, 1500000000, 86400);
  std::mt19937 random(7);
  std::normal_distribution<double> step(0, 0.8);
  double walk = table.high[250] - 0.2;
  for (std::size_t b = 250; b < table.size(); ++b) {
    walk += step(random);
    table.high[b] = static_cast<float>(walk + 1);
    table.low[b] = static_cast<float>(walk - 1);
  }
  const Measurement m = Measure(table, Named({"smooth-period", "snr"}));
  const std::vector<float> smooth = ValuesOf(table, "smooth-period");
  ChartOptions options;
  options.smoothPeriod = &smooth;
  options.snr = &m.series[1].values;
  const ChartModel chart = BuildChart(table, m, options);
  ASSERT_TRUE(chart.trust);
  ASSERT_EQ(chart.columns, table.size());  // a column per bar
  const Panel& period = chart.panels[1];
  ASSERT_EQ(period.lines.size(), 2u);
  EXPECT_FALSE(period.lines[0].faded);
  EXPECT_TRUE(period.lines[1].faded);
  std::size_t trusted = 0, untrusted = 0;
  for (std::size_t b = chart.settling.end + 1; b + 1 < table.size(); ++b) {
    const bool here = chart.trust->Trusted(b);
    const bool around = here && chart.trust->Trusted(b - 1) && chart.trust->Trusted(b + 1);
    EXPECT_EQ(period.lines[0].columns[b].drawn(), here) << b;
    if (here == around) {
      EXPECT_EQ(period.lines[1].columns[b].drawn(), !here) << b;
    }
    (here ? trusted : untrusted) += 1;
  }
  EXPECT_GT(trusted, 50u);
  EXPECT_GT(untrusted, 50u);
  // The walk's newest bar is not to be trusted: its tag says so.
  ASSERT_FALSE(chart.trust->Trusted(table.size() - 1));
  const LastValue& tag = period.lastValues.at(0);
  EXPECT_EQ(tag.notes, std::vector<std::string>{"not trusted"});
  // The SVG draws the faded line dashed, and the tag's note.
  const std::string svg = RenderSvg(chart);
  EXPECT_NE(svg.find("stroke-dasharray=\"4 3\""), std::string::npos);
  EXPECT_NE(svg.find(">not trusted</text>"), std::string::npos);

  // Held at the longest period: "≥ 50", not "50.0".
  Measurement held = m;
  for (std::size_t b = 300; b < table.size(); ++b) held.series[0].values[b] = 50;
  const ChartModel bound = BuildChart(table, held, options);
  EXPECT_EQ(bound.panels[1].lastValues.at(0).label, "\u2265 50");
  // Without trust shading, no note and no faded line.
  options.trust = false;
  const ChartModel off = BuildChart(table, m, options);
  EXPECT_TRUE(off.panels[1].lastValues.at(0).notes.empty());
  EXPECT_EQ(off.panels[1].lines.size(), 1u);
}

// Each series keeps one colour whatever its panel's position; the ten are
// told apart, and the threshold's line is unlike every one of them.
TEST(ChartColors, OneColourPerSeriesWhateverItsPanel) {
  const PriceTable table = Cycle(300, 20);
  std::map<std::string, std::string> colorOf;
  for (const auto& names : {std::vector<const char*>{"smooth-period", "snr"},
                            std::vector<const char*>{"snr", "smooth-period"},
                            std::vector<const char*>{"phase", "snr", "in-phase"}}) {
    std::vector<const SeriesInfo*> series;
    for (const char* name : names) series.push_back(FindSeries(name));
    const Measurement m = Measure(table, series);
    const ChartModel chart = BuildChart(table, m, ChartOptions{});
    for (std::size_t i = 0; i < names.size(); ++i) {
      const std::string color = chart.panels[i + 1].lines.at(0).color;
      const auto [at, fresh] = colorOf.emplace(names[i], color);
      EXPECT_EQ(at->second, color) << names[i];
    }
  }
  const ChartPalette palette;
  const auto distance = [](const char* a, const char* b) {
    int most = 0;
    for (int shift = 0; shift < 24; shift += 8) {
      const int d =
          static_cast<int>((Rgb(a) >> shift) & 255) - static_cast<int>((Rgb(b) >> shift) & 255);
      most = std::max(most, std::abs(d));
    }
    return most;
  };
  for (int a = 1; a <= 10; ++a) {
    EXPECT_GE(distance(palette.SeriesColor(a), palette.threshold), 100) << a;
    for (int b = a + 1; b <= 10; ++b)
      EXPECT_GE(distance(palette.SeriesColor(a), palette.SeriesColor(b)), 60) << a << " " << b;
  }
}

// Rising candles are hollow and falling ones filled: they differ in more
// than hue.
TEST(ChartPng, RisingCandlesHollowFallingFilled) {
  const PriceTable table = Cycle(60, 20, true);
  const Measurement m = Measure(table, Named({"snr"}));
  ChartOptions options;
  options.width = 1200;
  const ChartModel chart = BuildChart(table, m, options);
  ASSERT_EQ(chart.panels[0].candles.size(), 60u);
  const Image image = ReadPng(RenderPng(RenderSvg(chart)));
  const Panel& price = chart.panels[0];
  int hollow = 0, filled = 0;
  for (const Candle& c : price.candles) {
    const double x = chart.XOfBar(c.bar), y = price.Y((c.open + c.close) / 2);
    const std::uint32_t middle = image.At(static_cast<int>(x + 3), static_cast<int>(y));
    if (c.close > c.open) hollow += Near(middle, Rgb(chart.style.palette.plot), 8);
    if (c.close < c.open) filled += Near(middle, Rgb(chart.style.palette.falling), 24);
  }
  EXPECT_GE(hollow, 25);
  EXPECT_GE(filled, 25);
}

// Every text inside the picture, and no label over another, at the
// narrowest width and the least height the help states, with one series
// and with all ten: the PNG's edges hold nothing but the background.
TEST(ChartPng, EveryTextFitsAtTheNarrowestWidthAndLeastHeight) {
  PriceTable table = TimedCycle(500, 20, 1500000000, 86400, 106196);  // prices like 106,196.6
  std::vector<const SeriesInfo*> all;
  for (const SeriesInfo& info : AllSeries) all.push_back(&info);
  for (const auto& series : {Named({"smooth-period"}), Named({"smooth-period", "snr"}), all}) {
    const Measurement m = Measure(table, series);
    const std::vector<float> smooth = ValuesOf(table, "smooth-period"),
                             snr = ValuesOf(table, "snr");
    for (const double width : {MinChartWidth, 700.0}) {
      ChartOptions options;
      options.title = series.size() == 1
                          ? "Dominant cycle of a file with a long name, quotes.csv"
                          : "Dominant cycle of " + std::string(300, 'x') + ".csv \u00e9\u00e9";
      options.width = width;
      options.height = MinChartHeight(series.size() + 1);
      options.smoothPeriod = &smooth;
      options.snr = &snr;
      const ChartModel chart = BuildChart(table, m, options);
      SCOPED_TRACE(std::to_string(series.size()) + " series at " + std::to_string(width));
      EXPECT_EQ(chart.width, width);
      // Value labels apart; legends between the panels.
      double bottom = chart.style.metrics.titleHeight;
      for (const Panel& panel : chart.panels) {
        for (std::size_t i = 1; i < panel.ticks.size(); ++i)
          EXPECT_GE(panel.Y(panel.ticks[i - 1].value) - panel.Y(panel.ticks[i].value),
                    chart.style.metrics.fontSize)
              << panel.title;
        const double legendTop =
            panel.top - 8 - panel.legendRows * chart.style.metrics.legendRowHeight;
        EXPECT_GE(legendTop + 4, bottom) << panel.title;
        for (const LegendEntry& entry : panel.legend) {
          const double lead = entry.swatch == LegendEntry::Swatch::None ? 0 : 24;
          for (const std::string& line : entry.lines) {
            std::size_t chars = 0;
            for (const char c : line) chars += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
            EXPECT_LE(entry.x + lead + chart.style.metrics.charWidth * static_cast<double>(chars),
                      width)
                << line;
          }
        }
        bottom = panel.top + panel.height;
      }
      // A level's label inside its panel, or left out where it cannot be.
      const std::string svg = RenderSvg(chart);
      for (const Panel& panel : chart.panels) {
        for (const LevelLine& level : panel.levels) {
          const std::size_t at = svg.find(">" + level.label + "<");
          if (at == std::string::npos) continue;
          const std::size_t open = svg.rfind("<text ", at);
          const auto attribute = [&](const std::string& name) {
            return std::stod(svg.substr(svg.find(" " + name + "=\"", open) + name.size() + 3));
          };
          const double base = attribute("y") + attribute("dy");
          EXPECT_GE(base - chart.style.metrics.fontSize, panel.top) << level.label;
          EXPECT_LE(base + 0.25 * chart.style.metrics.fontSize, panel.top + panel.height)
              << level.label;
        }
      }
      const Image image = ReadPng(RenderPng(svg));
      ASSERT_EQ(image.width, static_cast<int>(width));
      const std::uint32_t white = Rgb(chart.style.palette.background);
      int edge = 0;
      for (int y = 0; y < image.height; ++y) {
        for (int x = image.width - 3; x < image.width; ++x) edge += !Near(image.At(x, y), white, 8);
      }
      for (int x = 0; x < image.width; ++x) edge += !Near(image.At(x, image.height - 1), white, 8);
      EXPECT_EQ(edge, 0) << "something drawn at the picture's right or bottom edge";
      if (width == MinChartWidth && series.size() == 10) {
        std::ofstream(fs::path(CYCLEPERIOD_TEST_WORK_DIR) / "chart-narrowest.png", std::ios::binary)
            << RenderPng(RenderSvg(chart));
      }
    }
  }
}

// A log price scale: ticks at round prices, a line straight for steady
// growth; a price at or below zero is refused, naming the bar.
TEST(ChartModelTest, LogPriceScale) {
  PriceTable table = TimedCycle(1000, 20, 1500000000, 86400);
  for (std::size_t b = 0; b < table.size(); ++b) {  // 100 times over
    const float grown = static_cast<float>(std::pow(100.0, static_cast<double>(b) / 999));
    table.high[b] *= grown;
    table.low[b] *= grown;
  }
  const Measurement m = Measure(table, Named({"snr"}));
  ChartOptions options;
  options.logPrice = true;
  const ChartModel chart = BuildChart(table, m, options);
  const Panel& price = chart.panels[0];
  ASSERT_TRUE(price.log);
  EXPECT_LT(price.lo, table.low[0]);
  EXPECT_GT(price.hi, table.high[999]);
  ASSERT_GE(price.ticks.size(), 3u);
  for (const ValueTick& tick : price.ticks) EXPECT_EQ(tick.label, TagNumber(tick.value, 0));
  // Steady growth is a straight line: equal ratios, equal heights.
  EXPECT_NEAR(price.Y(100) - price.Y(1000), price.Y(1000) - price.Y(10000), 1e-9);
  table.low[321] = 0;
  try {
    BuildChart(table, m, options);
    ADD_FAILURE() << "a price of 0 was drawn on a log scale";
  } catch (const DataError& e) {
    EXPECT_NE(std::string(e.what()).find(std::string(table.time(321))), std::string::npos)
        << e.what();
  }
}

// ---- the store kept while rows stream past ------------------------------------

bool SameBits(const std::deque<float>& a, const std::deque<float>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::memcmp(&a[i], &b[i], sizeof(float)) != 0) return false;
  }
  return true;
}

bool SameColumns(const std::vector<Column>& a, const std::vector<Column>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::memcmp(&a[i].min, &b[i].min, sizeof(double)) != 0 ||
        std::memcmp(&a[i].max, &b[i].max, sizeof(double)) != 0)
      return false;
  }
  return true;
}

// The store a chart of `width` pixels keeps while the bars stream past
// (opens and closes while candlesticks have room, every k-th time text)
// against the whole table's: the same values, spans and drawn lines, the
// kept texts those of their bars, time ticks less than a pixel away; and
// where nothing is thinned, the same picture.
TEST(ChartBarsTest, ThinnedStoreDrawsTheWholeTablesChart) {
  struct Case {
    std::size_t bars;
    double width;
    bool candles;
    std::size_t timeStep;  // of the kept texts
  } cases[] = {
      {300, 1200, true, 1},     // nothing thinned: candlesticks
      {4232, 1200, true, 1},    // as many texts as kept: none thinned, candles gone
      {4233, 1200, true, 2},    // one more: every other text
      {40000, 400, false, 64},  // 258 pixels keep at most 1032 texts
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.bars) + " bars, " + std::to_string(c.width) + " pixels");
    const PriceTable table = Cycle(c.bars, 20, c.candles);
    const Measurement m = Measure(table, Named({"smooth-period", "snr"}));
    const std::vector<float>& smooth = m.series[0].values;
    const std::vector<float>& snr = m.series[1].values;
    const ChartBars whole = ChartBarsOf(table, m, &smooth, &snr);
    const std::vector<float> trusted = Measure(table, {&TrustedSeries}).series[0].values;
    std::vector<SeriesInfo> infos{m.series[0].info, m.series[1].info};
    ChartBars kept(infos, true, c.candles, MostCandleBars(c.width), MostTimeTexts(c.width));
    for (std::size_t b = 0; b < c.bars; ++b) {
      const float values[] = {m.series[0].values[b], m.series[1].values[b]};
      kept.Append(table.high[b], table.low[b], c.candles ? table.open[b] : NAN,
                  c.candles ? table.close[b] : NAN, table.time(b), m.HasValue(b) ? values : nullptr,
                  smooth[b], trusted[b]);
    }
    EXPECT_TRUE(SameBits(kept.high, whole.high) && SameBits(kept.low, whole.low));
    for (std::size_t k = 0; k < 2; ++k) EXPECT_TRUE(SameBits(kept.series[k], whole.series[k]));
    EXPECT_EQ(kept.warmUp.end, whole.warmUp.end);
    EXPECT_EQ(kept.settling.begin, whole.settling.begin);
    EXPECT_EQ(kept.settling.end, whole.settling.end);
    EXPECT_EQ(kept.hasCandles(), c.candles && c.bars <= MostCandleBars(c.width));
    EXPECT_EQ(kept.timeStep, c.timeStep);
    EXPECT_LE(kept.times.size(), MostTimeTexts(c.width));
    EXPECT_GT(kept.times.size() * kept.timeStep, c.bars - kept.timeStep);  // up to the last
    for (std::size_t i = 0; i < kept.times.size(); ++i)
      ASSERT_EQ(kept.times[i], table.time(i * kept.timeStep)) << i;
    EXPECT_EQ(kept.TimeOf(c.bars - 1), table.time(c.bars - 1));

    ChartOptions options;
    options.width = c.width;
    options.smoothPeriod = &smooth;
    options.snr = &snr;
    const ChartModel thin = BuildChart(kept, options), full = BuildChart(table, m, options);
    EXPECT_EQ(thin.subtitle, full.subtitle);
    ASSERT_EQ(thin.panels.size(), full.panels.size());
    for (std::size_t p = 0; p < thin.panels.size(); ++p) {
      const Panel &a = thin.panels[p], &b = full.panels[p];
      EXPECT_EQ(a.lo, b.lo);
      EXPECT_EQ(a.hi, b.hi);
      ASSERT_EQ(a.lines.size(), b.lines.size());
      for (std::size_t l = 0; l < a.lines.size(); ++l)
        EXPECT_TRUE(SameColumns(a.lines[l].columns, b.lines[l].columns)) << p;
      EXPECT_EQ(a.candles.size(), b.candles.size());
    }
    ASSERT_EQ(thin.timeTicks.size(), full.timeTicks.size());
    for (std::size_t t = 0; t < thin.timeTicks.size(); ++t) {
      // These dates (30-day months) are no time stamps: the ticks fall at
      // round bar numbers, on the kept text at or before each.
      EXPECT_FALSE(kept.timed());
      EXPECT_LT(std::fabs(thin.XOfBar(thin.timeTicks[t].bar) - full.XOfBar(full.timeTicks[t].bar)),
                1.0);
    }
    if (kept.timeStep == 1) {  // candles dropped only where they have no room
      EXPECT_EQ(RenderSvg(thin), RenderSvg(full));
    }
  }
}

// ---- windows -----------------------------------------------------------------

// The table's bars on the days from 2020-01-01 on, one a day.
PriceTable Daily(PriceTable table) {
  table.timeText.clear();
  table.timeEnds.clear();
  for (std::size_t b = 0; b < table.size(); ++b) {
    const std::time_t day = static_cast<std::time_t>(1577836800 + 86400 * b);
    char date[16];
    std::strftime(date, sizeof date, "%Y-%m-%d", std::gmtime(&day));
    table.timeText += date;
    table.timeEnds.push_back(table.timeText.size());
  }
  return table;
}

TEST(ChartWindow, ChoosesRowsByDateAndCount) {
  const PriceTable table = Daily(Cycle(100, 20));  // 2020-01-01 ... 2020-04-09
  struct Case {
    std::size_t last;
    const char* from;
    const char* to;
    std::size_t begin, end;
  } cases[] = {
      {0, "", "", 0, 100},
      {10, "", "", 90, 100},
      {1000, "", "", 0, 100},
      {0, "2020-02-01", "", 31, 100},
      {0, "", "2020-02", 0, 60},  // all of February
      {0, "", "2020-02-15", 0, 46},
      {0, "2020-02-01", "2020-02-29", 31, 60},
      {5, "2020-02-01", "2020-02", 55, 60},  // the last 5 of February
      {0, "2019", "2020-01-03", 0, 3},
      {0, "2020-01-03 00:00", "2020-01-04T23:59:59.9+00:00", 2, 4},
      {0, "2020-01-03T01:00+02:00", "2020-01-03T00:00:00Z", 2, 3},  // instants
      {0, "2020/01/03", "20200104", 2, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.from) + " .. " + c.to + " last " + std::to_string(c.last));
    const BarWindow w = ChooseWindow(table, {c.last, c.from, c.to}, "t");
    EXPECT_EQ(w.begin, c.begin);
    EXPECT_EQ(w.end, c.end);
  }
  EXPECT_THROW(ChooseWindow(table, {0, "2021-01-01", ""}, "t"), DataError);
  EXPECT_THROW(ChooseWindow(table, {0, "2020-03-01", "2020-02-01"}, "t"), DataError);
  PriceTable untimed = table;
  untimed.timeName.clear();
  EXPECT_THROW(ChooseWindow(untimed, {0, "2020-01-01", ""}, "t"), DataError);
  EXPECT_NO_THROW(ChooseWindow(untimed, {5, "", ""}, "t"));
  // Times in other forms compare as the instants they are.
  PriceTable compact = table;
  compact.timeText.clear();
  compact.timeEnds.clear();
  for (std::size_t b = 0; b < table.size(); ++b) {
    std::string date(table.time(b));
    date.erase(std::remove(date.begin(), date.end(), '-'), date.end());
    compact.timeText += date;
    compact.timeEnds.push_back(compact.timeText.size());
  }
  const BarWindow early = ChooseWindow(compact, {0, "", "2020-01-10"}, "t");
  EXPECT_EQ(early.end, 10u);
  PriceTable odd = table;
  odd.timeText.replace(0, 10, "2020-01-0x");
  EXPECT_THROW(ChooseWindow(odd, {0, "2020-01-01", ""}, "t"), DataError);
}

// A newest-first file: the last bars are its first rows, and the chart
// still runs oldest to newest.
TEST(ChartWindow, NewestFirstTables) {
  const PriceTable oldestFirst = Daily(Cycle(100, 20));
  PriceTable table;
  table.timeName = "date";
  table.newestFirst = true;
  for (std::size_t b = 100; b-- > 0;) {
    table.high.push_back(oldestFirst.high[b]);
    table.low.push_back(oldestFirst.low[b]);
    table.timeText += oldestFirst.time(b);
    table.timeEnds.push_back(table.timeText.size());
  }
  const BarWindow last = ChooseWindow(table, {10, "", ""}, "t");
  EXPECT_EQ(last.begin, 0u);
  EXPECT_EQ(last.end, 10u);
  const BarWindow february = ChooseWindow(table, {0, "2020-02", "2020-02"}, "t");
  EXPECT_EQ(february.begin, 40u);  // rows of 2020-02-29 ... 2020-02-01
  EXPECT_EQ(february.end, 69u);

  const Measurement m = Measure(table, Named({"smooth-period"}));
  const Measurement expected = Measure(oldestFirst, Named({"smooth-period"}));
  const std::vector<float>& smooth = m.series[0].values;
  ChartOptions options;
  options.smoothPeriod = &smooth;
  const ChartModel chart = BuildChart(table, m, options);
  ChartOptions straightOptions;
  straightOptions.smoothPeriod = &expected.series[0].values;
  const ChartModel straight = BuildChart(oldestFirst, expected, straightOptions);
  EXPECT_GT(straight.settling.end, 20u);
  EXPECT_EQ(chart.subtitle, "100 bars, 2020-01-01 to 2020-04-09");
  EXPECT_EQ(chart.warmUp.end, 7u);
  EXPECT_EQ(chart.settling.end, straight.settling.end);
  const auto& a = chart.panels[1].lines[0].columns;
  const auto& b = straight.panels[1].lines[0].columns;
  for (std::size_t c = 0; c < a.size(); ++c) {
    EXPECT_EQ(a[c].drawn(), b[c].drawn());
    if (a[c].drawn()) {
      EXPECT_EQ(a[c].min, b[c].min);
    }
  }
}

// A window's values are those of the full run: the measurement runs over
// every bar before it.
TEST(ChartWindow, SliceKeepsTheFullRunsValues) {
  const PriceTable table = Cycle(300, 25, true);
  const Measurement m = Measure(table, Named({"smooth-period", "snr"}));
  const BarWindow w = ChooseWindow(table, {50, "", ""}, "t");
  const PriceTable shown = SliceTable(table, w);
  const Measurement sliced = SliceMeasurement(m, w);
  ASSERT_EQ(shown.size(), 50u);
  EXPECT_EQ(shown.time(0), table.time(250));
  EXPECT_EQ(shown.open[49], table.open[299]);
  for (std::size_t s = 0; s < 2; ++s) {
    for (std::size_t b = 0; b < 50; ++b)
      EXPECT_EQ(sliced.series[s].values[b], m.series[s].values[250 + b]);
  }
  EXPECT_TRUE(sliced.HasValue(0));  // the bar's place in the measured series is kept
}

// ---- renderings -----------------------------------------------------------------

TEST(ChartPng, RendersTheSvgAtItsSize) {
  const PriceTable table = Cycle(120, 20);
  ChartOptions options;
  options.width = 640;
  options.height = 480;
  const std::string png =
      RenderTable(PlotFormat::Png, table, Measure(table, Named({"snr"})), options);
  ASSERT_GT(png.size(), 1000u);
  EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n");
  const auto be32 = [&](std::size_t at) {
    return (std::uint32_t(std::uint8_t(png[at])) << 24) |
           (std::uint32_t(std::uint8_t(png[at + 1])) << 16) |
           (std::uint32_t(std::uint8_t(png[at + 2])) << 8) | std::uint8_t(png[at + 3]);
  };
  EXPECT_EQ(png.substr(12, 4), "IHDR");
  EXPECT_EQ(be32(16), 640u);
  EXPECT_EQ(be32(20), 480u);
  EXPECT_THROW(RenderPng("<svg"), std::runtime_error);
}

// librsvg is loaded when a PNG is drawn: where it cannot be, the message
// says what to install.
TEST(ChartPng, ALibraryThatCannotBeLoadedNamesItsPackage) {
  try {
    OpenSharedLibrary("libcycleperiod-absent.so.0", "cycleperiod-absent-package");
    FAIL() << "loaded a library that does not exist";
  } catch (const std::runtime_error& e) {
    const std::string what = e.what();
    EXPECT_NE(what.find("cannot draw PNG charts: libcycleperiod-absent.so.0"), std::string::npos)
        << what;
    EXPECT_NE(what.find("install the Debian package cycleperiod-absent-package"), std::string::npos)
        << what;
  }
}

TEST(ChartFormat, ByExtension) {
  EXPECT_EQ(PlotFormatFor("a.svg"), PlotFormat::Svg);
  EXPECT_EQ(PlotFormatFor("dir.x/A.PNG"), PlotFormat::Png);
  EXPECT_EQ(PlotFormatFor("a.b.html"), PlotFormat::Html);
  for (const char* other : {"a.pdf", "a", "a.svg/b", "svg", "a.png.txt"})
    EXPECT_FALSE(PlotFormatFor(other)) << other;
}

// Standard output, pipes and devices without an extension get SVG; any
// other name needs one of the three extensions.
TEST(ChartFormat, ForPipesAndDevices) {
  EXPECT_EQ(PlotFormatFor("-"), PlotFormat::Svg);
  EXPECT_EQ(PlotFormatFor("/dev/null"), PlotFormat::Svg);
  EXPECT_EQ(PlotFormatFor("/dev/null.png"), PlotFormat::Png);
  EXPECT_FALSE(PlotFormatFor("/nonexistent/chart"));
  EXPECT_FALSE(PlotFormatFor("/"));  // a folder
  const fs::path regular = fs::path(CYCLEPERIOD_TEST_WORK_DIR) / "chart_format_regular";
  fs::create_directories(regular.parent_path());
  std::ofstream(regular) << "x";
  EXPECT_FALSE(PlotFormatFor(regular.string()));
}

TEST(ChartHtml, AnyBytesGiveAValidScriptString) {
  struct Case {
    std::string bytes, json;
  } cases[] = {
      {"plain", "\"plain\""},
      {"</script><b>", "\"\\u003c/script\\u003e\\u003cb\\u003e\""},
      {"a\"b\\c\nd", "\"a\\\"b\\\\c\\u000ad\""},
      {"caf\xE9", "\"caf\xEF\xBF\xBD\""},    // Latin-1: replaced
      {"x\x01y\xEF\xBF\xBF", "\"xy\""},      // forbidden characters dropped
      {"\xE2\x82\xAC", "\"\xE2\x82\xAC\""},  // valid UTF-8 kept
  };
  for (const Case& c : cases) EXPECT_EQ(JsonString(c.bytes), c.json);
}

TEST(ChartHtml, PageHoldsEverythingItNeeds) {
  const PriceTable table = Cycle(200, 20, true);
  const Measurement m = Measure(table, Named({"smooth-period", "phase"}));
  const std::vector<float>& smooth = m.series[0].values;
  ChartOptions options;
  options.title = "Dominant cycle of </script>\xE9";
  options.smoothPeriod = &smooth;
  const std::string page = RenderTable(PlotFormat::Html, table, m, options);
  // Self-contained: no address to fetch anything from.
  EXPECT_EQ(page.find("src="), std::string::npos);
  EXPECT_EQ(page.find("href="), std::string::npos);
  EXPECT_EQ(page.find("{{"), std::string::npos);
  EXPECT_NE(page.find("The MIT License"), std::string::npos);  // uPlot's license
  EXPECT_NE(page.find("var uPlot="), std::string::npos);
  // Three script elements end where they should, whatever the title holds.
  std::size_t closes = 0;
  for (std::size_t at = 0; (at = page.find("</script>", at)) != std::string::npos; ++at) ++closes;
  EXPECT_EQ(closes, 3u);
  EXPECT_NE(
      page.find(
          "\"ticks\":[0,90,180,270,360],\"tickLabels\":[\"0\",\"90\",\"180\",\"270\",\"360\"]"),
      std::string::npos);
  EXPECT_NE(page.find("\"warmUp\":[0,7]"), std::string::npos);
  EXPECT_NE(page.find("\"candles\":true"), std::string::npos);
}

// ---- the host, end to end --------------------------------------------------------

// 400 daily candles of a 30-day cycle, as the host reads them.
void WriteCandles(const Cli& cli) {
  const PriceTable table = Daily(Cycle(400, 30, true));
  std::ostringstream csv;
  csv << "date,open,high,low,close\n";
  for (std::size_t b = 0; b < table.size(); ++b) {
    csv << table.time(b) << "," << table.open[b] << "," << table.high[b] << "," << table.low[b]
        << "," << table.close[b] << "\n";
  }
  cli.Write("prices.csv", csv.str());
}

TEST_F(Cli, ChartWritesEachFormatAndRefusesOthers) {
  WriteCandles(*this);
  EXPECT_EQ(Run("prices.csv --plot c.svg -o a.csv").status, 0);
  EXPECT_EQ(Slurp("c.svg").substr(0, 5), "<?xml");
  EXPECT_EQ(Run("prices.csv --plot c.PNG -o b.csv").status, 0);
  EXPECT_EQ(Slurp("c.PNG").substr(0, 4), "\x89PNG");
  EXPECT_EQ(Run("prices.csv --plot c.html -o c.csv").status, 0);
  EXPECT_EQ(Slurp("c.html").substr(0, 15), "<!DOCTYPE html>");
  for (const char* refused :
       {"--plot c.pdf", "--plot c", "--plot c.svg --width 10", "--plot c.svg --height 100 --all",
        "--from 30/06/2008", "--last 0", "--last -3"}) {
    SCOPED_TRACE(refused);
    EXPECT_EQ(Run(std::string("prices.csv -o d.csv ") + refused).status, 2);
    EXPECT_FALSE(fs::exists(dir_ / "d.csv"));
    EXPECT_FALSE(fs::exists(dir_ / "c.pdf"));
    EXPECT_NE(Slurp("stderr.txt").find("cycleperiod: "), std::string::npos);
  }
}

// The host draws SVG and PNG charts from the bars it keeps while reading;
// for a file this small that is the whole table's chart, byte for byte.
TEST_F(Cli, StreamedChartsAreTheWholeTablesCharts) {
  WriteCandles(*this);
  const PriceTable table = ReadPrices(Slurp("prices.csv"), "prices.csv", ReadOptions{});
  struct Case {
    const char* args;
    std::vector<const SeriesInfo*> series;
    double width;
  } cases[] = {
      {"--width 1400", Named({"smooth-period"}), 1400},                  // candlesticks
      {"--output snr,phase --width 800", Named({"snr", "phase"}), 800},  // a band
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    ASSERT_EQ(Run(std::string("prices.csv -o out.csv --plot c.svg ") + c.args).status, 0);
    const Measurement m = Measure(table, c.series);
    const std::vector<float> smooth = ValuesOf(table, "smooth-period"),
                             snr = ValuesOf(table, "snr");
    ChartOptions options;
    options.title = "Dominant cycle of prices.csv";
    options.width = c.width;
    options.smoothPeriod = &smooth;
    options.snr = &snr;
    EXPECT_EQ(Slurp("c.svg"), RenderTable(PlotFormat::Svg, table, m, options));
  }
}

// --trust-below sets the threshold, or turns the shading off; anything but
// a number of decibels or "off" is refused.
TEST_F(Cli, ChartTrustBelow) {
  WriteCandles(*this);
  const auto legendOf = [&](const std::string& args) {
    EXPECT_EQ(Run("prices.csv -o out.csv --plot c.svg " + args).status, 0) << args;
    const std::string svg = Slurp("c.svg");
    const std::size_t at = svg.find("SNR under ");
    return at == std::string::npos ? std::string() : svg.substr(at, 16);
  };
  EXPECT_EQ(legendOf(""), "SNR under 12 dB ");
  EXPECT_EQ(legendOf("--trust-below 20"), "SNR under 20 dB ");
  EXPECT_EQ(legendOf("--trust-below=-3.5"), "SNR under -3.5 d");
  EXPECT_EQ(legendOf("--trust-below off"), "");
  for (const char* refused : {"--trust-below", "--trust-below none", "--trust-below 15dB",
                              "--trust-below nan", "--trust-below inf"}) {
    SCOPED_TRACE(refused);
    EXPECT_EQ(Run(std::string("prices.csv -o d.csv --plot d.svg ") + refused).status, 2);
    EXPECT_FALSE(fs::exists(dir_ / "d.svg"));
    EXPECT_NE(Slurp("stderr.txt").find("--trust-below"), std::string::npos);
  }
}

// --price-scale log draws prices above zero, and refuses a price at or
// below zero with status 1, naming its bar, writing nothing.
TEST_F(Cli, ChartPriceScale) {
  WriteCandles(*this);
  ASSERT_EQ(Run("prices.csv -o a.csv --plot log.svg --price-scale log").status, 0);
  EXPECT_EQ(Run("prices.csv -o b.csv --plot linear.svg --price-scale linear").status, 0);
  EXPECT_NE(Slurp("log.svg"), Slurp("linear.svg"));
  std::string csv = Slurp("prices.csv");
  const std::size_t row = csv.find("2020-02-03");
  ASSERT_NE(row, std::string::npos);
  const std::size_t end = csv.find('\n', row);
  csv.replace(row, end - row, "2020-02-03,1,1,-0.5,1");
  Write("negative.csv", csv);
  const auto refused = Run("negative.csv -o c.csv --plot c.svg --price-scale log");
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find("2020-02-03"), std::string::npos) << refused.err;
  EXPECT_NE(refused.err.find("--price-scale"), std::string::npos) << refused.err;
  EXPECT_FALSE(fs::exists(dir_ / "c.svg"));
  EXPECT_FALSE(fs::exists(dir_ / "c.csv"));
  EXPECT_EQ(Run("negative.csv -o d.csv --plot d.svg").status, 0);  // linear: drawn
  EXPECT_EQ(Run("prices.csv -o e.csv --plot e.svg --price-scale ln").status, 2);
}

// --last and --from/--to choose the rows written and drawn; the values are
// those of the full run.
TEST_F(Cli, WindowsWriteTheFullRunsRows) {
  WriteCandles(*this);
  ASSERT_EQ(Run("prices.csv --all -o full.csv").status, 0);
  const std::string full = Slurp("full.csv");
  std::vector<std::string> rows;
  std::istringstream in(full);
  for (std::string line; std::getline(in, line);) rows.push_back(line);
  ASSERT_EQ(rows.size(), 401u);

  ASSERT_EQ(Run("prices.csv --all --last 25 -o last.csv --plot last.svg").status, 0);
  std::string expected = rows[0] + "\n";
  for (std::size_t r = 376; r <= 400; ++r) expected += rows[r] + "\n";
  EXPECT_EQ(Slurp("last.csv"), expected);
  EXPECT_NE(Slurp("last.svg").find("25 bars"), std::string::npos);

  ASSERT_EQ(Run("prices.csv --all --from 2020-03-01 --to 2020-03 -o march.csv").status, 0);
  expected = rows[0] + "\n";
  for (std::size_t r = 61; r <= 91; ++r) expected += rows[r] + "\n";
  EXPECT_EQ(Slurp("march.csv"), expected);

  EXPECT_EQ(Run("prices.csv --from 2031-01-01 -o none.csv").status, 1);
  EXPECT_NE(Slurp("stderr.txt").find("no bars from 2031-01-01"), std::string::npos);
}

}  // namespace
}  // namespace cycleperiod::cli

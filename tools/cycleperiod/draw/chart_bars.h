// The bars a chart draws, kept compactly while the rows stream past: high
// and low, each drawn series (NaN where a bar has no value), whether each
// bar is trusted (for the trust shading, whatever the run writes), opens and closes only while few
// enough bars for candlesticks, the bars where a calendar or clock unit changes (the places of time
// ticks), and the time texts of every k-th bar, k doubling whenever more texts are kept than asked
// for.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "analysis/measurement.h"
#include "measure/series.h"

namespace cycleperiod::cli {

// A run of bars [begin, end) of the chart.
struct Span {
  std::size_t begin = 0, end = 0;
  bool empty() const { return begin >= end; }
};

// The shortest and longest cycles the measure reads, in bars, from the
// limits of the phase change: a smoothed period under the shortest is
// still settling.
constexpr double ShortestCycle = 360.0 / MaxPhaseChange;
constexpr double LongestCycle = PeriodWindow - 1;

// The calendar and clock units of time axes, finest first.
enum class TimeUnit : int {
  Second,
  Seconds5,
  Seconds15,
  Seconds30,
  Minute,
  Minutes5,
  Minutes15,
  Minutes30,
  Hour,
  Hours3,
  Hours6,
  Hours12,
  Day,
  Week,  // from Monday
  Month,
  Quarter,
  Year,
  Years5,
  Years10,
};
constexpr int TimeUnits = static_cast<int>(TimeUnit::Years10) + 1;

// The length of a unit up to a day, in seconds; 0 for the calendar's.
std::int64_t UnitSeconds(TimeUnit unit);

// A time stamp as its clock showed it, in seconds since 1970-01-01 00:00 of
// that clock: a zone written in the text is not applied (text stamps are
// labelled as written); Unix seconds are UTC. None when the text is no time
// stamp.
std::optional<std::int64_t> WallSeconds(std::string_view text);

// A day counted from 1970-01-01 as its date (the proleptic Gregorian
// calendar).
struct CivilDate {
  std::int64_t year;
  int month, day;
};
CivilDate CivilDateOf(std::int64_t days);

// The units whose period differs between two wall times, one bit per unit.
std::uint32_t ChangedUnits(std::int64_t before, std::int64_t after);

// A bar where some unit changes: the first bar of its new period.
struct TimeMark {
  std::size_t bar;
  std::uint32_t changed;  // ChangedUnits from the bar before
  std::int64_t wall;      // its WallSeconds
};

struct ChartBars {
  static constexpr std::size_t All = std::numeric_limits<std::size_t>::max();

  // `candleBars`: the most bars whose opens and closes are kept (All: every
  // bar's); `timeTexts`: the most time texts, and the most time marks, kept
  // before they are thinned.
  ChartBars(std::vector<SeriesInfo> infos, bool hasTime, bool candles, std::size_t candleBars = All,
            std::size_t timeTexts = All);

  // Appends the next bar, oldest first: `values` holds one value per series
  // (null when the bar has none), `smooth` its smoothed period and
  // `trusted` whether it is trusted (1 or 0, NaN when not known).
  void Append(float high, float low, float open, float close, std::string_view time,
              const float* values, float smooth, float trusted);

  std::size_t size() const { return high.size(); }
  // Whether each bar's open and close are kept.
  bool hasCandles() const { return open.size() == size() && size() > 0; }
  // The time text of bar timeStep * i is times[i]; the last bar's is lastTime.
  std::string_view TimeOf(std::size_t bar) const {
    return bar + 1 == size() ? std::string_view(lastTime) : std::string_view(times[bar / timeStep]);
  }
  // Whether every bar's time is a time stamp, so that `marks` hold the
  // bars where each unit from `markUnit` up changes.
  bool timed() const { return hasTime && timed_; }
  // The time from one bar to the next, where the bars are evenly spaced
  // within sessions shorter than a day: the median spacing, which at least
  // four in five spacings keep (the gaps between sessions aside).
  std::optional<double> BarSeconds() const;

  std::vector<SeriesInfo> infos;
  bool hasTime;
  // Deques, which grow without copying: a vector's growth would hold its
  // old and new storage at once.
  std::deque<float> high, low, open, close;
  std::vector<std::deque<float>> series;  // per series, per bar
  std::deque<float> trusted;              // per bar, 1 or 0; NaN without a value
  Span warmUp;                            // the first bars, which get no value at all
  Span settling;  // measured, but the smoothed period is still under ShortestCycle
  std::vector<std::string> times;
  std::size_t timeStep = 1;
  std::string lastTime;
  std::vector<TimeMark> marks;
  int markUnit = 0;  // the finest unit whose changes the marks keep

 private:
  void Mark(std::size_t bar, std::string_view time);
  void CountSpacing(std::int64_t seconds);

  std::size_t candleBars_, timeTexts_;
  bool valued_ = false, settled_ = false;
  bool timed_ = true;
  std::int64_t lastWall_ = 0;
  // How many spacings of each length, for the few lengths seen (a count
  // of the others).
  std::vector<std::pair<std::int64_t, std::size_t>> spacings_;
  std::size_t otherSpacings_ = 0;
};

}  // namespace cycleperiod::cli

// The bars a chart draws, kept compactly while the rows stream past: high
// and low, each drawn series (NaN where a bar has no value), opens and
// closes only while few enough bars for candlesticks, and the time texts of
// every k-th bar, k doubling whenever more texts are kept than asked for.
#pragma once

#include <cstddef>
#include <deque>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "measure/series.h"

namespace cycleperiod::cli {

// A run of bars [begin, end) of the chart.
struct Span {
  std::size_t begin = 0, end = 0;
  bool empty() const { return begin >= end; }
};

struct ChartBars {
  static constexpr std::size_t All = std::numeric_limits<std::size_t>::max();

  // `candleBars`: the most bars whose opens and closes are kept (All: every
  // bar's); `timeTexts`: the most time texts kept before they are thinned.
  ChartBars(std::vector<SeriesInfo> infos, bool hasTime, bool candles, std::size_t candleBars = All,
            std::size_t timeTexts = All);

  // Appends the next bar, oldest first: `values` holds one value per series
  // (null when the bar has none), `smooth` its smoothed period.
  void Append(float high, float low, float open, float close, std::string_view time,
              const float* values, float smooth);

  std::size_t size() const { return high.size(); }
  // Whether each bar's open and close are kept.
  bool hasCandles() const { return open.size() == size() && size() > 0; }
  // The time text of bar timeStep * i is times[i]; the last bar's is lastTime.
  std::string_view TimeOf(std::size_t bar) const {
    return bar + 1 == size() ? std::string_view(lastTime) : std::string_view(times[bar / timeStep]);
  }

  std::vector<SeriesInfo> infos;
  bool hasTime;
  // Deques, which grow without copying: a vector's growth would hold its
  // old and new storage at once.
  std::deque<float> high, low, open, close;
  std::vector<std::deque<float>> series;  // per series, per bar
  Span warmUp;                            // the first bars, which get no value at all
  Span settling;                          // measured, but the smoothed period is still 0
  std::vector<std::string> times;
  std::size_t timeStep = 1;
  std::string lastTime;

 private:
  std::size_t candleBars_, timeTexts_;
  bool valued_ = false, settled_ = false;
};

}  // namespace cycleperiod::cli

#include "measure/chart_bars.h"

#include <algorithm>
#include <utility>

namespace cycleperiod::cli {

ChartBars::ChartBars(std::vector<SeriesInfo> infos_, bool hasTime_, bool candles,
                     std::size_t candleBars, std::size_t timeTexts)
    : infos(std::move(infos_)),
      hasTime(hasTime_),
      series(infos.size()),
      candleBars_(candles ? candleBars : 0),
      timeTexts_(std::max<std::size_t>(timeTexts, 2)) {}

void ChartBars::Append(float h, float l, float o, float c, std::string_view time,
                       const float* values, float smooth) {
  const std::size_t bar = size();
  high.push_back(h);
  low.push_back(l);
  if (bar < candleBars_) {
    open.push_back(o);
    close.push_back(c);
  } else if (!open.empty()) {
    // Past the bars that candlesticks have room for: the price is drawn as
    // a band, so opens and closes go.
    std::deque<float>().swap(open);
    std::deque<float>().swap(close);
  }
  for (std::size_t k = 0; k < series.size(); ++k)
    series[k].push_back(values ? values[k] : std::numeric_limits<float>::quiet_NaN());

  // The warm-up lasts until the first value, the settling span from there
  // until a value with a smoothed period.
  const bool hasValue = values != nullptr;
  if (!valued_) {
    if (hasValue) {
      valued_ = true;
    } else {
      warmUp.end = bar + 1;
      settling = {bar + 1, bar + 1};
    }
  }
  if (valued_ && !settled_) {
    if (hasValue && smooth != 0)
      settled_ = true;
    else
      settling.end = bar + 1;
  }

  if (!hasTime) return;
  if (bar % timeStep == 0) {
    times.emplace_back(time);
    if (times.size() > timeTexts_) {
      // Every other text kept, so the kept bars stay evenly spread.
      for (std::size_t i = 1; 2 * i < times.size(); ++i) times[i] = std::move(times[2 * i]);
      times.resize((times.size() + 1) / 2);
      timeStep *= 2;
    }
  }
  lastTime.assign(time);
}

}  // namespace cycleperiod::cli

#include "draw/time_axis.h"

#include <cctype>
#include <cstdlib>
#include <string_view>

#include "draw/value_axis.h"

namespace cycleperiod::cli {
namespace {

bool IsIsoDate(std::string_view d) {
  return d.size() >= 7 && std::isdigit(static_cast<unsigned char>(d[0])) &&
         std::isdigit(static_cast<unsigned char>(d[3])) && d[4] == '-' &&
         std::isdigit(static_cast<unsigned char>(d[5])) &&
         std::isdigit(static_cast<unsigned char>(d[6]));
}

}  // namespace

std::vector<TimeTick> TimeTicks(const ChartBars& bars, std::size_t maxLabels) {
  const auto most = static_cast<int>(std::max<std::size_t>(2, maxLabels));
  const std::size_t n = bars.size();
  if (n == 0) return {};
  const auto time = [&bars](std::size_t bar) { return bars.TimeOf(bar); };
  // The bars whose times are kept: every k-th, and the last.
  const std::size_t keptStep = bars.timeStep;
  const auto nextKept = [&](std::size_t bar) {
    return bar + 1 == n ? n : std::min(n - 1, (bar / keptStep + 1) * keptStep);
  };
  if (bars.hasTime && IsIsoDate(time(0)) && IsIsoDate(time(n - 1))) {
    // Period index of a date: years for long series, months for short ones.
    const auto year = [&](std::size_t bar) {
      return std::atoi(std::string(time(bar).substr(0, 4)).c_str());
    };
    const auto month = [&](std::size_t bar) {
      return year(bar) * 12 + std::atoi(std::string(time(bar).substr(5, 2)).c_str()) - 1;
    };
    const bool byYear = year(n - 1) - year(0) >= 3;
    const int span = byYear ? year(n - 1) - year(0) : month(n - 1) - month(0);
    // At most `most` labels: every 1, 2, 5, 10, 20, 50... years, or every
    // 1, 2, 3, 6 or 12 months (a series by months spans under three years).
    constexpr int monthSteps[] = {1, 2, 3, 6, 12};
    int step = 1;
    for (int k = 0; span / step > most; ++k) {
      step = byYear ? (k % 3 == 1 ? step / 2 * 5 : step * 2) : monthSteps[std::min(k + 1, 4)];
    }
    std::vector<TimeTick> ticks;
    int previous = std::numeric_limits<int>::min();
    for (std::size_t bar = 0; bar < n; bar = nextKept(bar)) {
      if (!IsIsoDate(time(bar))) continue;
      const int period = byYear ? year(bar) : month(bar);
      if (period != previous && bar > 0 && period % step == 0) {
        ticks.push_back({bar, std::string(time(bar).substr(0, byYear ? 4 : 7))});
      }
      previous = period;
    }
    if (ticks.size() >= 2) return ticks;
  }
  std::vector<TimeTick> ticks;
  const double step = std::max(1.0, NiceStep(static_cast<double>(n), std::min(8, most)));
  for (double b = 0; b < static_cast<double>(n); b += step) {
    std::size_t bar = static_cast<std::size_t>(b);
    if (bars.hasTime) {
      bar -= bar % keptStep;  // the kept bar at or before it, less than a pixel away
      ticks.push_back({bar, std::string(time(bar))});
    } else {
      ticks.push_back({bar, std::to_string(bar)});
    }
  }
  return ticks;
}

}  // namespace cycleperiod::cli

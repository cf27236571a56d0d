#include "draw/time_axis.h"

#include <cinttypes>
#include <cstdio>

#include "draw/value_axis.h"

namespace cycleperiod::cli {
namespace {

bool Has(const TimeMark& mark, TimeUnit unit) {
  return (mark.changed >> static_cast<int>(unit)) & 1U;
}

}  // namespace

std::string MarkLabel(const TimeMark& mark) {
  static constexpr const char* Months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                           "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  // The date of the mark, from its day number (as ChangedUnits counts them).
  const std::int64_t days = mark.wall / 86400 - (mark.wall % 86400 < 0 ? 1 : 0);
  const std::int64_t second = mark.wall - days * 86400;
  const CivilDate date = CivilDateOf(days);
  const std::int64_t year = date.year;
  const int month = date.month, day = date.day;
  char text[48];
  if (Has(mark, TimeUnit::Year)) {
    std::snprintf(text, sizeof text, "%" PRId64, year);
  } else if (Has(mark, TimeUnit::Month)) {
    std::snprintf(text, sizeof text, "%s", Months[month - 1]);
  } else if (Has(mark, TimeUnit::Day)) {
    std::snprintf(text, sizeof text, "%s %d", Months[month - 1], day);
  } else if (second % 60 != 0) {
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", static_cast<int>(second / 3600),
                  static_cast<int>(second / 60 % 60), static_cast<int>(second % 60));
  } else {
    std::snprintf(text, sizeof text, "%02d:%02d", static_cast<int>(second / 3600),
                  static_cast<int>(second / 60 % 60));
  }
  return text;
}

TimeUnit TickUnit(const std::vector<TimeMark>& marks, std::size_t first, std::size_t last,
                  std::size_t wanted) {
  std::size_t counts[TimeUnits] = {};
  for (const TimeMark& mark : marks) {
    if (mark.bar < first || mark.bar > last) continue;
    for (int u = 0; u < TimeUnits; ++u) counts[u] += (mark.changed >> u) & 1U;
  }
  for (int u = 0; u < TimeUnits; ++u) {
    if (counts[u] <= wanted) return static_cast<TimeUnit>(u);
  }
  return TimeUnit::Years10;
}

std::vector<TimeTick> TimeTicks(const ChartBars& bars, std::size_t maxLabels) {
  const std::size_t most = std::max<std::size_t>(2, maxLabels);
  const std::size_t n = bars.size();
  if (n == 0) return {};
  std::vector<TimeTick> ticks;
  if (bars.timed()) {
    TimeUnit unit = TickUnit(bars.marks, 0, n - 1, most);
    // The store keeps no unit finer than markUnit.
    unit = std::max(unit, static_cast<TimeUnit>(bars.markUnit));
    std::size_t count = 0;
    for (const TimeMark& mark : bars.marks) count += Has(mark, unit);
    const std::size_t step = (count + most - 1) / most;  // > 1 only past ten-year ticks
    std::size_t k = 0;
    for (const TimeMark& mark : bars.marks) {
      if (Has(mark, unit) && k++ % step == 0) ticks.push_back({mark.bar, MarkLabel(mark)});
    }
    return ticks;
  }
  const double step = std::max(
      1.0, NiceStep(static_cast<double>(n), static_cast<int>(std::min<std::size_t>(8, most))));
  for (double b = 0; b < static_cast<double>(n); b += step) {
    std::size_t bar = static_cast<std::size_t>(b);
    if (bars.hasTime) {
      bar -= bar % bars.timeStep;  // the kept bar at or before it, less than a pixel away
      ticks.push_back({bar, std::string(bars.TimeOf(bar))});
    } else {
      ticks.push_back({bar, std::to_string(bar)});
    }
  }
  return ticks;
}

}  // namespace cycleperiod::cli

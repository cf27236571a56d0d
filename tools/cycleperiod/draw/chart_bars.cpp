#include "draw/chart_bars.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <utility>

#include "read/time_stamp.h"

namespace cycleperiod::cli {
namespace {

std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
  return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0);
}

}  // namespace

std::int64_t UnitSeconds(TimeUnit unit) {
  static constexpr std::int64_t Seconds[] = {1,    5,    15,    30,    60,    300,  900,
                                             1800, 3600, 10800, 21600, 43200, 86400};
  return unit <= TimeUnit::Day ? Seconds[static_cast<int>(unit)] : 0;
}

namespace {

// The period of `unit` that holds a wall time, as a number.
std::int64_t PeriodOf(TimeUnit unit, std::int64_t wall) {
  if (unit <= TimeUnit::Day) return FloorDiv(wall, UnitSeconds(unit));
  const std::int64_t days = FloorDiv(wall, 86400);
  if (unit == TimeUnit::Week) return FloorDiv(days + 3, 7);  // 1970-01-01 was a Thursday
  const CivilDate c = CivilDateOf(days);
  switch (unit) {
    case TimeUnit::Month:
      return c.year * 12 + c.month - 1;
    case TimeUnit::Quarter:
      return c.year * 4 + (c.month - 1) / 3;
    case TimeUnit::Year:
      return c.year;
    case TimeUnit::Years5:
      return FloorDiv(c.year, 5);
    default:
      return FloorDiv(c.year, 10);
  }
}

}  // namespace

// H. Hinnant's days-to-civil algorithm.
CivilDate CivilDateOf(std::int64_t days) {
  days += 719468;
  const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const std::int64_t doe = days - era * 146097;
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  const int day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  const int month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  return {yoe + era * 400 + (month <= 2 ? 1 : 0), month, day};
}

std::optional<std::int64_t> WallSeconds(std::string_view text) {
  const std::optional<TimeKey> key = ParseTimeStamp(text);
  if (!key) return std::nullopt;
  // A zone after the time of day (+02:00, -0500) is put back: the clock as
  // written.
  const std::size_t sign = text.find_last_of("+-");
  if (sign == std::string_view::npos || sign < 11 || text.find(':') == std::string_view::npos ||
      text.find(':') > sign) {
    return key->seconds;
  }
  std::string_view zone = text.substr(sign + 1);
  int digits[4] = {0, 0, 0, 0}, n = 0;
  for (const char c : zone) {
    if (std::isdigit(static_cast<unsigned char>(c)) && n < 4) digits[n++] = c - '0';
  }
  if (n != 2 && n != 4) return key->seconds;
  const std::int64_t offset =
      (digits[0] * 10 + digits[1]) * 3600 + (digits[2] * 10 + digits[3]) * 60;
  return key->seconds + (text[sign] == '+' ? offset : -offset);
}

std::uint32_t ChangedUnits(std::int64_t before, std::int64_t after) {
  std::uint32_t changed = 0;
  for (int u = 0; u < TimeUnits; ++u) {
    const auto unit = static_cast<TimeUnit>(u);
    if (PeriodOf(unit, before) != PeriodOf(unit, after)) changed |= 1U << u;
  }
  return changed;
}

ChartBars::ChartBars(std::vector<SeriesInfo> infos_, bool hasTime_, bool candles,
                     std::size_t candleBars, std::size_t timeTexts)
    : infos(std::move(infos_)),
      hasTime(hasTime_),
      series(infos.size()),
      candleBars_(candles ? candleBars : 0),
      timeTexts_(std::max<std::size_t>(timeTexts, 2)) {}

void ChartBars::Append(float h, float l, float o, float c, std::string_view time,
                       const float* values, float smooth, float trustedValue) {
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
  const float nan = std::numeric_limits<float>::quiet_NaN();
  for (std::size_t k = 0; k < series.size(); ++k) series[k].push_back(values ? values[k] : nan);
  trusted.push_back(values ? trustedValue : nan);

  // The warm-up lasts until the first value, the settling span from there
  // until the smoothed period first reaches the shortest cycle measured.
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
    if (hasValue && smooth >= ShortestCycle)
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
  Mark(bar, time);
}

void ChartBars::CountSpacing(std::int64_t seconds) {
  for (auto& [length, count] : spacings_) {
    if (length == seconds) {
      ++count;
      return;
    }
  }
  if (spacings_.size() < 64)
    spacings_.push_back({seconds, 1});
  else
    ++otherSpacings_;
}

std::optional<double> ChartBars::BarSeconds() const {
  if (!timed()) return std::nullopt;
  std::vector<std::pair<std::int64_t, std::size_t>> sorted = spacings_;
  std::sort(sorted.begin(), sorted.end());
  std::size_t total = otherSpacings_;
  for (const auto& s : sorted) total += s.second;
  std::size_t seen = 0;
  for (const auto& [length, count] : sorted) {
    seen += count;
    if (2 * seen < total) continue;
    // The median: a spacing under a day that most bars keep.
    if (length <= 0 || length >= 86400 || 5 * count < 4 * total) return std::nullopt;
    return static_cast<double>(length);
  }
  return std::nullopt;
}

void ChartBars::Mark(std::size_t bar, std::string_view time) {
  if (!timed_) return;
  const std::optional<std::int64_t> wall = WallSeconds(time);
  if (!wall) {
    // A text that is no time stamp: the axis falls back on the kept texts.
    timed_ = false;
    std::vector<TimeMark>().swap(marks);
    return;
  }
  const std::uint32_t changed = bar == 0 ? 0 : ChangedUnits(lastWall_, *wall);
  if (bar > 0) CountSpacing(*wall - lastWall_);
  lastWall_ = *wall;
  if ((changed >> markUnit) == 0) return;
  marks.push_back({bar, changed, *wall});
  while (marks.size() > timeTexts_ && markUnit + 1 < TimeUnits) {
    // Too many: the finest unit kept goes.
    ++markUnit;
    marks.erase(std::remove_if(marks.begin(), marks.end(),
                               [&](const TimeMark& m) { return (m.changed >> markUnit) == 0; }),
                marks.end());
  }
}

}  // namespace cycleperiod::cli

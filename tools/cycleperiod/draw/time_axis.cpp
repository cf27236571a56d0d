/*
 * Turns a chart's bars into labelled ticks for the time axis. Where bars carry marks, TickRuleOf
 * counts the periods of each unit that begin among the marks to pick a unit and a step. CountOf
 * then keeps only the marks whose period count is a multiple of that step, and crowded ticks are
 * thinned. MarkLabel writes each label, and NameContext adds the missing year or date to one of
 * them. Bars without marks get ticks at round bar numbers instead.
 */
#include "draw/time_axis.h"

#include <cinttypes>
#include <cstdio>

#include "draw/value_axis.h"

namespace cycleperiod::cli {
namespace {

// Bit u of mark.changed is set when unit u changes at the mark, so a unit's enum value is its bit
// position.
bool Has(const TimeMark& mark, TimeUnit unit) {
  return (mark.changed >> static_cast<int>(unit)) & 1U;
}

// The coarsest unit that changes at a mark.
int CoarsestOf(const TimeMark& mark) {
  // Counts shifts until no bit is left, giving the highest set bit: changed 0b101 gives 2, and a
  // mark with nothing changed gives -1.
  int unit = -1;
  for (std::uint32_t c = mark.changed; c != 0; c >>= 1) ++unit;
  return unit;
}

// The mark's day number, as ChangedUnits counts them.
std::int64_t DayOf(const TimeMark& mark) {
  // Floor division, so times before 1970 fall on the day before: wall -1 gives day -1, not 0.
  return mark.wall / 86400 - (mark.wall % 86400 < 0 ? 1 : 0);
}

}  // namespace

const char* const MonthNames[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                    "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

std::string MarkLabel(const TimeMark& mark) {
  const char* const* Months = MonthNames;
  const std::int64_t days = DayOf(mark);
  const std::int64_t second = mark.wall - days * 86400;
  const CivilDate date = CivilDateOf(days);
  const std::int64_t year = date.year;
  const int month = date.month, day = date.day;
  char text[48];
  // Only the coarsest of year, month and day that changed is named; a mark where none changed gets
  // its clock time, e.g. second 3661 gives "01:01:01" and 3660 gives "01:01".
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

UnitCount UnitCountOf(TimeUnit unit) {
  switch (unit) {
    case TimeUnit::Day:
      return {UnitCount::DayOfMonth, 1};
    case TimeUnit::Week:
      return {UnitCount::Week, 1};
    case TimeUnit::Month:
      return {UnitCount::MonthOfYear, 1};
    case TimeUnit::Quarter:
      return {UnitCount::MonthOfYear, 3};
    case TimeUnit::Year:
      return {UnitCount::Year, 1};
    case TimeUnit::Years5:
      return {UnitCount::Year, 5};
    case TimeUnit::Years10:
      return {UnitCount::Year, 10};
    default:
      // Every other unit is a clock unit, counted in whole periods of UnitSeconds(unit) since
      // midnight.
      return {UnitCount::SecondOfDay, UnitSeconds(unit)};
  }
}

std::int64_t CountOf(TimeUnit unit, std::int64_t wall) {
  const UnitCount count = UnitCountOf(unit);
  const std::int64_t days = wall / 86400 - (wall % 86400 < 0 ? 1 : 0);
  const auto floorDiv = [](std::int64_t a, std::int64_t b) {
    return a / b - ((a % b != 0) && (a < 0) ? 1 : 0);
  };
  switch (count.kind) {
    case UnitCount::SecondOfDay:
      return (wall - days * 86400) / count.size;
    case UnitCount::DayOfMonth:
      return CivilDateOf(days).day - 1;
    case UnitCount::Week:
      // Day 4 is Monday 1970-01-05, so it opens week 0, and the Sunday before it (day 3) gives
      // floorDiv(-1, 7) = -1.
      return floorDiv(days - 4, 7);  // weeks from Monday 1970-01-05
    case UnitCount::MonthOfYear:
      return (CivilDateOf(days).month - 1) / count.size;
    case UnitCount::Year:
      break;
  }
  // Years are counted from year 0 in periods of count.size years: 2021 with size 5 gives 404.
  return floorDiv(CivilDateOf(days).year, count.size);
}

TickRule TickRuleOf(const std::vector<TimeMark>& marks, std::size_t first, std::size_t last,
                    std::size_t wanted, int finest) {
  // For each unit, how many marks among bars [first, last] begin a period of it.
  std::size_t counts[TimeUnits] = {};
  for (const TimeMark& mark : marks) {
    if (mark.bar < first || mark.bar > last) continue;
    for (int u = 0; u < TimeUnits; ++u) counts[u] += (mark.changed >> u) & 1U;
  }
  const auto every = [&](int u) {
    // The step in periods that brings the count to at most wanted, rounded up: 30 periods with 12
    // wanted gives every 3.
    return std::max<std::size_t>(1, (counts[u] + wanted - 1) / wanted);
  };
  int unit = TimeUnits - 1;
  // Takes the finest fitting unit from finest upward; if none fits, unit stays the coarsest and
  // the next line sets its step.
  for (int u = finest; u < TimeUnits; ++u) {
    if (counts[u] <= wanted) {
      unit = u;
      break;
    }
  }
  if (counts[unit] > wanted) return {static_cast<TimeUnit>(unit), every(unit)};
  // Weeks do not divide months: months are never ticked by weeks.
  if (unit > finest && unit - 1 != static_cast<int>(TimeUnit::Week) && 2 * counts[unit] < wanted &&
      counts[unit - 1] <= 3 * wanted)
    return {static_cast<TimeUnit>(unit - 1), every(unit - 1)};
  return {static_cast<TimeUnit>(unit), 1};
}

namespace {

// Where no tick names the year, the first that names a month or a date
// names it too; where none names a date, the first names it.
void NameContext(const std::vector<const TimeMark*>& marks, std::vector<TimeTick>& ticks) {
  // marks and ticks are parallel: ticks[i] is the tick of marks[i].
  bool year = false, date = false;
  for (const TimeMark* mark : marks) {
    year = year || Has(*mark, TimeUnit::Year);
    date = date || Has(*mark, TimeUnit::Day);
  }
  // Returns at the first mark where the day changes, so the year is appended to one label only,
  // e.g. "Apr" becomes "Apr 2021".
  for (std::size_t i = 0; i < marks.size() && !year; ++i) {
    if (!Has(*marks[i], TimeUnit::Day)) continue;
    ticks[i].label += " " + std::to_string(CivilDateOf(DayOf(*marks[i])).year);
    return;
  }
  // With no day change at any tick, the first tick's label gets its date in front; when no year
  // was named either, this label carries no year.
  if (!date && !marks.empty()) {
    const CivilDate day = CivilDateOf(DayOf(*marks[0]));
    ticks[0].label = std::string(MonthNames[day.month - 1]) + " " + std::to_string(day.day) + " " +
                     ticks[0].label;
  }
}

}  // namespace

std::vector<TimeTick> TimeTicks(const ChartBars& bars, std::size_t maxLabels,
                                std::size_t firstRow) {
  const std::size_t most = std::max<std::size_t>(2, maxLabels);
  const std::size_t n = bars.size();
  if (n == 0) return {};
  std::vector<TimeTick> ticks;
  if (bars.timed()) {
    // The store keeps no unit finer than markUnit.
    const TickRule rule = TickRuleOf(bars.marks, 0, n - 1, most, bars.markUnit);
    const auto every = static_cast<std::int64_t>(rule.every);
    std::vector<const TimeMark*> marks;
    for (const TimeMark& mark : bars.marks) {
      // The remainder is folded into [0, every), so negative counts such as weeks before 1970
      // still hit multiples: -1 with every 2 gives 1.
      const std::int64_t count = CountOf(rule.unit, mark.wall) % every;
      if (!Has(mark, rule.unit) || (count + every) % every != 0) continue;
      // Ticks closer than TickRoom of the average spacing (across a gap
      // between sessions) keep the one that names the coarser unit.
      if (!marks.empty() && static_cast<double>(mark.bar - marks.back()->bar) <
                                TickRoom * static_cast<double>(n) / static_cast<double>(most)) {
        if (CoarsestOf(mark) > CoarsestOf(*marks.back())) marks.back() = &mark;
        continue;
      }
      marks.push_back(&mark);
    }
    for (const TimeMark* mark : marks) ticks.push_back({mark->bar, MarkLabel(*mark)});
    NameContext(marks, ticks);
    return ticks;
  }
  // Example: 1000 bars give a rough step of 125, rounded to 200, so ticks sit at bars 0, 200, ...,
  // 800.
  const double step = std::max(
      1.0, NiceStep(static_cast<double>(n), static_cast<int>(std::min<std::size_t>(8, most))));
  for (double b = 0; b < static_cast<double>(n); b += step) {
    std::size_t bar = static_cast<std::size_t>(b);
    if (bars.hasTime) {
      bar -= bar % bars.timeStep;  // the kept bar at or before it, less than a pixel away
      ticks.push_back({bar, std::string(bars.TimeOf(bar))});
    } else {
      ticks.push_back({bar, std::to_string(firstRow + bar + 1)});
    }
  }
  return ticks;
}

}  // namespace cycleperiod::cli

// The time axis: bars spread over pixel columns, and the labelled ticks.
#pragma once

#include <algorithm>
#include <cstddef>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "draw/chart_bars.h"

namespace cycleperiod::cli {

// One pixel column of a series: the least and greatest drawable value of
// the bars under it, if any.
struct Column {
  double min = std::numeric_limits<double>::infinity();
  double max = -std::numeric_limits<double>::infinity();
  bool drawn() const { return min <= max; }
  void Add(double v) {
    min = std::min(min, v);
    max = std::max(max, v);
  }
};

// The bars are spread over at most one column per pixel.
class TimeAxis {
 public:
  TimeAxis(std::size_t bars, std::size_t pixels) : bars_(bars), columns_(std::min(bars, pixels)) {}
  std::size_t bars() const { return bars_; }
  std::size_t columns() const { return columns_; }
  std::size_t ColumnOf(std::size_t bar) const { return bar * columns_ / bars_; }

  // Reduces the bars to columns; `valueOf(bar)` gives a bar's value, if any.
  template <typename ValueOf>
  std::vector<Column> Reduce(ValueOf valueOf) const {
    std::vector<Column> columns(columns_);
    for (std::size_t bar = 0; bar < bars_; ++bar) {
      if (const std::optional<double> v = valueOf(bar)) columns[ColumnOf(bar)].Add(*v);
    }
    return columns;
  }

 private:
  std::size_t bars_;
  std::size_t columns_;
};

struct TimeTick {
  std::size_t bar;
  std::string label;
};

// A mark's label: only what changed at it (the year where the year changes,
// then month names, the date once a day, then times of day).
std::string MarkLabel(const TimeMark& mark);
// The month names of the labels, January first.
extern const char* const MonthNames[12];

// The unit of the ticks of bars [first, last], and every how many of its
// periods a tick goes: the finest unit of which at most `wanted` periods
// begin at the marks among those bars (the coarsest when every unit has
// more); but when that gives under half the ticks wanted, the unit below
// it, every few periods, if that keeps to `wanted` (not weeks for months,
// which they do not divide).
struct TickRule {
  TimeUnit unit;
  std::size_t every;
};
// Ticks every few periods of a unit fall where the count of its periods
// is a multiple of the step, counted from the start of the day (units of
// the clock), the month (days), the year (months, quarters) or year 0
// (weeks from 1970-01-05, years): every 3 months on Jan, Apr, Jul, Oct,
// every 10 minutes on :00, :10, :20, every two years on even years.
// The count is `wall` / `size` in the unit's `kind` of count.
struct UnitCount {
  enum Kind { SecondOfDay, DayOfMonth, Week, MonthOfYear, Year };
  Kind kind;
  std::int64_t size;
};
UnitCount UnitCountOf(TimeUnit unit);
std::int64_t CountOf(TimeUnit unit, std::int64_t wall);

TickRule TickRuleOf(const std::vector<TimeMark>& marks, std::size_t first, std::size_t last,
                    std::size_t wanted, int finest = 0);

// Ticks on the bars counted oldest first. Where the bars carry time stamps:
// on the first bar of each period of one calendar or clock unit, the finest
// that gives at most `maxLabels` ticks (TickRuleOf), at the counts that are
// multiples of the step (UnitCount), at least TickRoom apart; where no tick names the year, the
// first that names a month or date names it too ("Apr 2021"), and where
// none names a date, the first names it ("Jan 5 14:00"). Otherwise at round bar
// numbers (at most eight), labelled with the kept text of the bar at or
// before each, or without texts with the bar's row in the file counted from
// 1 (the first bar is row `firstRow` counted from 0).
// The least room between two time ticks, as a share of their average
// spacing: two closer (the close and the next open, across a night) keep
// the one that names the coarser unit, so that labels never overlap.
constexpr double TickRoom = 0.75;

std::vector<TimeTick> TimeTicks(const ChartBars& bars, std::size_t maxLabels = 12,
                                std::size_t firstRow = 0);

}  // namespace cycleperiod::cli

/*
 * Measures a whole table in one pass, oldest bar first. It steps one BarTrack per kept row and
 * copies each asked-for series out of the ten stream values and the trust value.
 */
#include "measure/measure.h"

#include <limits>

#include "measure/bar_track.h"

namespace cycleperiod::cli {

Measurement Measure(const PriceTable& table, const std::vector<const SeriesInfo*>& wanted,
                    double trustBelow) {
  const std::size_t rows = table.size();
  Measurement m;
  // Rows left out keep place -1 and NaN in every series.
  m.place.assign(rows, -1);
  for (const SeriesInfo* info : wanted)
    m.series.push_back({*info, std::vector<float>(rows, std::numeric_limits<float>::quiet_NaN())});

  // The trust rule runs only where its series is asked for.
  bool trust = false;
  for (const SeriesInfo* info : wanted) trust = trust || info->selector == TrustedSelector;
  BarTrack track(trust ? std::optional<double>(trustBelow) : std::nullopt);
  float values[CYCLEPERIOD_STREAM_VALUES];
  float trusted = 0;
  for (std::size_t age = 0; age < rows; ++age) {
    const std::size_t row = table.RowAt(age);
    if (table.IsSkipped(row)) continue;
    const std::string_view time = table.hasTime() ? table.time(row) : std::string_view();
    // The keys read with the table are used when there is one per row. Otherwise the time text is
    // parsed here, and a missing key makes SameTime compare the texts instead.
    const std::optional<TimeKey> key =
        table.keys.size() == rows ? std::optional<TimeKey>(table.keys[row]) : ParseTimeStamp(time);
    m.place[row] = static_cast<int32_t>(
        track.Step(time, key, table.high[row], table.low[row], values, trusted));
    for (Series& s : m.series) s.values[row] = ValueOf(values, trusted, s.info.selector);
  }
  return m;
}

}  // namespace cycleperiod::cli

/*
 * Picks the window of bars a run shows and cuts a table, its measurement and a kept table down to
 * it. ChooseWindow walks the bars oldest first, mapping each bar to its row through RowAt. It
 * narrows the range by --from, then --to, then --last, and mirrors the range into rows for a
 * newest-first table. The slicers then copy those rows out of every per-row vector.
 */
#include "measure/row_window.h"

#include <optional>

#include "read/data_error.h"
#include "read/time_stamp.h"

namespace cycleperiod::cli {
namespace {

template <typename T>
std::vector<T> Slice(const std::vector<T>& values, BarWindow window) {
  // An empty vector, such as a column the table lacks, stays empty rather than being cut.
  if (values.empty()) return {};
  return std::vector<T>(values.begin() + static_cast<std::ptrdiff_t>(window.begin),
                        values.begin() + static_cast<std::ptrdiff_t>(window.end));
}

}  // namespace

BarWindow ChooseWindow(const PriceTable& table, const WindowOptions& options,
                       const std::string& source) {
  // Counted in bars oldest first, then turned into rows.
  const std::size_t bars = table.size();
  const auto time = [&table](std::size_t bar) { return table.time(table.RowAt(bar)); };
  std::size_t begin = 0, end = bars;
  if (!options.from.empty() || !options.to.empty()) {
    if (!table.hasTime()) {
      throw DataError(
          source +
          ": --from and --to need a time column, and none was found (--time-column names it)");
    }
    const auto span = [&source](const std::string& date) {
      const std::optional<TimeSpan> named = ParseTimeSpan(date);
      if (!named) throw DataError(source + ": " + Quoted(date) + " is not a date");
      return *named;
    };
    // A bar whose time cannot be read stops the run only when a loop below reaches it.
    const auto key = [&](std::size_t bar) {
      // As the rows were read, in the column's form.
      if (table.keys.size() == bars) return table.keys[table.RowAt(bar)];
      const std::optional<TimeKey> instant = ParseTimeStamp(time(bar));
      if (!instant) {
        throw DataError(source + ": " + Quoted(time(bar)) +
                        " is not a time stamp that --from and --to can compare");
      }
      return *instant;
    };
    if (!options.from.empty()) {
      const TimeKey from = span(options.from).begin;
      while (begin < end && key(begin) < from) ++begin;
    }
    if (!options.to.empty()) {
      // --to 2008-06 gives the end of June's span, so end stops at the first bar whose key is not
      // before it, and every June bar is kept.
      const TimeKey to = span(options.to).end;
      // end restarts at begin, so a --to earlier than --from leaves the range empty and raises the
      // error below. Both loops stop at the first bar past their bound, so times are taken as
      // rising oldest first.
      end = begin;
      while (end < bars && key(end) < to) ++end;
    }
  }
  // For example, 100 bars in range with --last 30 moves begin to end - 30, keeping the newest 30.
  if (options.last > 0 && end - begin > options.last) begin = end - options.last;
  if (begin >= end) {
    std::string asked = options.from.empty() ? "" : " from " + options.from;
    if (!options.to.empty()) asked += " to " + options.to;
    throw DataError(source + ": no bars" + asked);
  }
  // For example, with 10 bars and bars [2, 5) chosen oldest first, the rows of a newest-first
  // table are [5, 8).
  if (table.newestFirst) return {bars - end, bars - begin};
  return {begin, end};
}

PriceTable SliceTable(const PriceTable& table, BarWindow window) {
  PriceTable out;
  out.timeName = table.timeName;
  out.newestFirst = table.newestFirst;
  out.skipped = Slice(table.skipped, window);
  out.high = Slice(table.high, window);
  out.low = Slice(table.low, window);
  out.open = Slice(table.open, window);
  out.close = Slice(table.close, window);
  if (table.hasTime()) {
    CopyTexts(table.timeText, table.timeEnds, window.begin, window.end, false, out.timeText,
              out.timeEnds);
    if (table.keys.size() == table.size()) out.keys = Slice(table.keys, window);
  }
  out.keptColumns = table.keptColumns;
  if (!table.keptColumns.empty()) {
    CopyTexts(table.keptText, table.keptEnds, window.begin, window.end, false, out.keptText,
              out.keptEnds);
  }
  return out;
}

Measurement SliceMeasurement(const Measurement& measurement, BarWindow window) {
  Measurement out;
  out.place = Slice(measurement.place, window);
  for (const Series& series : measurement.series) {
    out.series.push_back({series.info, Slice(series.values, window)});
  }
  return out;
}

KeptTable ShownRows(KeptTable kept, const WindowOptions& options, const std::string& source) {
  if (!options.any()) return kept;
  const BarWindow window = ChooseWindow(kept.table, options, source);
  KeptTable shown;
  shown.table = SliceTable(kept.table, window);
  shown.measurement = SliceMeasurement(kept.measurement, window);
  shown.smoothPeriod = Slice(kept.smoothPeriod, window);
  shown.trusted = Slice(kept.trusted, window);
  // firstRow counts from the file's first row, so the window's offset is added to the kept table's
  // own.
  shown.firstRow = kept.firstRow + window.begin;
  return shown;
}

}  // namespace cycleperiod::cli

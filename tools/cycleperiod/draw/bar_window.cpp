/*
 * Narrows a price table, its measurement and any per-row values to one window of rows.
 * ChooseWindow picks the window from date bounds and a bar count, and throws a DataError when no
 * bar is left. SliceTable, SliceMeasurement and SliceValues then cut each per-row vector with that
 * same [begin, end) range, so rows stay aligned across them. IsWindowDate checks the shape of a
 * bound's text.
 */
#include "draw/bar_window.h"

#include <cctype>

#include "read/data_error.h"

namespace cycleperiod::cli {
namespace {

template <typename T>
std::vector<T> Slice(const std::vector<T>& values, BarWindow window) {
  // An empty vector, such as a table without opens, stays empty instead of being cut; any other
  // vector must hold at least window.end entries.
  if (values.empty()) return {};
  return std::vector<T>(values.begin() + static_cast<std::ptrdiff_t>(window.begin),
                        values.begin() + static_cast<std::ptrdiff_t>(window.end));
}

}  // namespace

bool IsWindowDate(const std::string& text) {
  // YYYY, then -MM, then -DD, then any time of day.
  const auto digits = [&](std::size_t at, std::size_t n) {
    if (text.size() < at + n) return false;
    for (std::size_t i = at; i < at + n; ++i) {
      if (!std::isdigit(static_cast<unsigned char>(text[i]))) return false;
    }
    return true;
  };
  if (!digits(0, 4)) return false;
  if (text.size() == 4) return true;
  if (text[4] != '-' || !digits(5, 2)) return false;
  if (text.size() == 7) return true;
  if (text[7] != '-' || !digits(8, 2)) return false;
  // For example, "2020-05" and "2020-05-01T09:30" pass, but "2020-5" does not.
  return text.size() == 10 || text[10] == ' ' || text[10] == 'T';
}

BarWindow ChooseWindow(const PriceTable& table, const WindowOptions& options,
                       const std::string& source) {
  // Counted in bars oldest first, then turned into rows.
  const std::size_t bars = table.size();
  const auto time = [&table](std::size_t bar) { return table.time(table.RowAt(bar)); };
  std::size_t begin = 0, end = bars;
  if (!options.from.empty() || !options.to.empty()) {
    if (!table.hasTime()) {
      throw DataError(source + ": --from and --to need a time column, and there is none");
    }
    while (begin < end && time(begin) < options.from) ++begin;
    if (!options.to.empty()) {
      end = begin;
      while (end < bars && time(end).substr(0, options.to.size()) <= options.to) ++end;
    }
  }
  // Keeps the newest `last` bars of the range.
  if (options.last > 0 && end - begin > options.last) begin = end - options.last;
  if (begin >= end) {
    std::string asked = options.from.empty() ? "" : " from " + options.from;
    if (!options.to.empty()) asked += " to " + options.to;
    throw DataError(source + ": no bars" + asked);
  }
  // Bar b is row bars-1-b here: with 10 bars, bars [2, 5) are rows [5, 8).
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
    for (std::size_t row = window.begin; row < window.end; ++row) {
      // Each time is appended to the text, and its end offset is recorded in timeEnds.
      out.timeText += table.time(row);
      out.timeEnds.push_back(out.timeText.size());
    }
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

std::vector<float> SliceValues(const std::vector<float>& values, BarWindow window) {
  return Slice(values, window);
}

}  // namespace cycleperiod::cli

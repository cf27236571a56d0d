#include "draw/bar_window.h"

#include <cctype>

#include "read/data_error.h"

namespace cycleperiod::cli {
namespace {

template <typename T>
std::vector<T> Slice(const std::vector<T>& values, BarWindow window) {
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
  return text.size() == 10 || text[10] == ' ' || text[10] == 'T';
}

BarWindow ChooseWindow(const PriceTable& table, const WindowOptions& options,
                       const std::string& source) {
  BarWindow window{0, table.size()};
  if (!options.from.empty() || !options.to.empty()) {
    if (!table.hasTime()) {
      throw DataError(source + ": --from and --to need a time column, and there is none");
    }
    while (window.begin < window.end && table.time(window.begin) < options.from) ++window.begin;
    if (!options.to.empty()) {
      window.end = window.begin;
      while (window.end < table.size() &&
             table.time(window.end).substr(0, options.to.size()) <= options.to) {
        ++window.end;
      }
    }
  }
  if (options.last > 0 && window.end - window.begin > options.last) {
    window.begin = window.end - options.last;
  }
  if (window.begin >= window.end) {
    std::string asked = options.from.empty() ? "" : " from " + options.from;
    if (!options.to.empty()) asked += " to " + options.to;
    throw DataError(source + ": no bars" + asked);
  }
  return window;
}

PriceTable SliceTable(const PriceTable& table, BarWindow window) {
  PriceTable out;
  out.timeName = table.timeName;
  out.high = Slice(table.high, window);
  out.low = Slice(table.low, window);
  out.open = Slice(table.open, window);
  out.close = Slice(table.close, window);
  if (table.hasTime()) {
    for (std::size_t row = window.begin; row < window.end; ++row) {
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

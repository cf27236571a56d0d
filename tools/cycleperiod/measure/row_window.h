// The bars a run draws and writes: --last N, --from DATE, --to DATE. The
// measurement always runs over every bar before them, so the values in the
// window are those of a full run.
#pragma once

#include <cstddef>
#include <string>

#include "measure/kept_table.h"
#include "measure/measure.h"
#include "read/price_table.h"

namespace cycleperiod::cli {

struct WindowOptions {
  std::size_t last = 0;  // 0: no limit
  std::string from, to;  // dates (or date-times), see ParseTimeSpan; empty: open
  bool any() const { return last > 0 || !from.empty() || !to.empty(); }
};

// Rows [begin, end) of the table (the newest bars of a newest-first table
// are its first rows).
struct BarWindow {
  std::size_t begin = 0, end = 0;
};

// The rows whose times fall between `from` and `to`, compared as instants
// (both ends included, each the whole span it names: --to 2008-06 keeps all
// of June), then the last `last` of them. Throws DataError when the window
// needs times the table does not have or cannot read, or holds no bar.
BarWindow ChooseWindow(const PriceTable& table, const WindowOptions& options,
                       const std::string& source);

// The rows of the window, and nothing else.
PriceTable SliceTable(const PriceTable& table, BarWindow window);
Measurement SliceMeasurement(const Measurement& measurement, BarWindow window);

// The rows a run writes and draws: the window the options choose of the
// kept rows (all of them without a window), with their values.
KeptTable ShownRows(KeptTable kept, const WindowOptions& options, const std::string& source);

}  // namespace cycleperiod::cli

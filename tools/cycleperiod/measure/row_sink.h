// Where a symbol's measured rows go besides the CSV: a kept table, the
// chart's store. The symbol book hands each row over on the thread that
// measures the symbol, oldest bar first (a file listed newest first is
// measured from its last row up).
#pragma once

#include <cstdint>

#include "cycleperiod_stream.h"
#include "read/bar_rows.h"

namespace cycleperiod::cli {

struct MeasuredRow {
  const RowPiece& piece;
  const BarRow& row;
  // The bar's place among the symbol's measured bars, from 0 (a revision
  // has the place of the bar it revises); -1 for a row left out.
  std::int64_t place;
  // The ten values, selector k's at k - 1; null for a row left out.
  const float* values;
  // Whether the bar is trusted (1 or 0; the stream's trust rule).
  float trusted = 0;

  bool HasValue() const { return place >= CYCLEPERIOD_WARM_UP_BARS; }
};

class RowSink {
 public:
  virtual ~RowSink() = default;
  // May throw DataError, which the book reports at the row's line.
  virtual void Take(const MeasuredRow& row) = 0;
};

}  // namespace cycleperiod::cli

// A symbol's rows kept whole with their values, for a run that writes and
// draws a window of them, chosen once every row is read.
#pragma once

#include <cstddef>
#include <vector>

#include "measure/measure.h"
#include "measure/row_sink.h"
#include "read/columns.h"
#include "read/price_table.h"

namespace cycleperiod::cli {

struct KeptTable {
  PriceTable table;         // in the file's order
  Measurement measurement;  // the series the run writes
  // Per row, for the chart: the smoothed period and the signal-to-noise
  // figure; empty when no chart is drawn.
  std::vector<float> smoothPeriod, trusted;
  std::size_t firstRow = 0;  // the row of the table's first row in the file, counted from 0
};

// Keeps the rows it is handed (oldest bar first) as a KeptTable.
class TableSink : public RowSink {
 public:
  // `forChart`: keep the opens and closes (when the layout has them), the
  // smoothed period and the signal-to-noise figure too.
  TableSink(const InputLayout& layout, const std::vector<const SeriesInfo*>& wanted,
            bool newestFirst, bool forChart);

  // Throws DataError past the most rows a table holds.
  void Take(const MeasuredRow& row) override;

  // The rows kept, in the file's order.
  KeptTable Finish();

 private:
  KeptTable kept_;
  bool newestFirst_, forChart_, candles_;
};

}  // namespace cycleperiod::cli

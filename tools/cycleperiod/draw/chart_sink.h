// A symbol's chart store as a sink of its measured rows: each row appended
// to the bars the chart draws as it is measured.
#pragma once

#include <cstddef>
#include <vector>

#include "draw/chart_bars.h"
#include "measure/row_sink.h"

namespace cycleperiod::cli {

class ChartSink : public RowSink {
 public:
  // `candles`: the rows carry opens and closes; `candleBars` and
  // `timeTexts` as for ChartBars.
  ChartSink(std::vector<SeriesInfo> infos, bool hasTime, bool candles,
            std::size_t candleBars = ChartBars::All, std::size_t timeTexts = ChartBars::All);

  void Take(const MeasuredRow& row) override;

  const ChartBars& bars() const { return bars_; }

 private:
  ChartBars bars_;
  bool candles_;
  std::vector<float> values_;  // the drawn series of the row at hand
};

}  // namespace cycleperiod::cli

// A symbol's chart store as a sink of its measured rows. An SVG or PNG
// chart keeps a compact store, thinned as the rows stream past, that
// grows by a few bytes per bar; the page draws every bar, so its rows are
// kept whole (as compactly as a table holds them) and its bars built when
// it is drawn.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "draw/chart_bars.h"
#include "draw/plot.h"
#include "measure/kept_table.h"
#include "measure/row_sink.h"

namespace cycleperiod::cli {

class ChartSink : public RowSink {
 public:
  ChartSink(PlotFormat format, const InputLayout& layout,
            const std::vector<const SeriesInfo*>& wanted, bool newestFirst, double width);

  void Take(const MeasuredRow& row) override;

  // The chart of the rows taken, as RenderPlot draws it; once.
  std::string Render(const ChartOptions& options);

 private:
  PlotFormat format_;
  std::optional<ChartBars> bars_;   // streamed: SVG and PNG
  std::optional<TableSink> table_;  // kept whole: the page
  bool candles_;
  std::vector<float> values_;  // the drawn series of the row at hand
};

// The bars of a kept table, oldest first.
ChartBars ChartBarsOf(const KeptTable& kept);

}  // namespace cycleperiod::cli

/*
 * Collects one symbol's measured rows for its chart, in one of two stores picked by format. The
 * page keeps its rows whole in a table sink and builds its bars only when rendered; SVG and PNG
 * append each row to a chart-bar store capped by the chart's width. Take routes each row to the
 * store that was made, and Render passes that store to RenderPlot.
 */
#include "draw/chart_sink.h"

#include <limits>

#include "draw/chart_model.h"

namespace cycleperiod::cli {

ChartSink::ChartSink(PlotFormat format, const InputLayout& layout,
                     const std::vector<const SeriesInfo*>& wanted, bool newestFirst, double width)
    : format_(format), candles_(layout.columns.open.has_value()), values_(wanted.size()) {
  // Returning here leaves bars_ empty, so Take and Render must test table_ first.
  if (format == PlotFormat::Html) {
    table_.emplace(layout, wanted, newestFirst, true);
    return;
  }
  std::vector<SeriesInfo> infos;
  // The trusted series is the trust shading, not a panel of its own.
  for (const SeriesInfo* info : wanted)
    if (info->selector != TrustedSelector) infos.push_back(*info);
  bars_.emplace(std::move(infos), !layout.columns.timeName.empty(), candles_, MostCandleBars(width),
                MostTimeTexts(width));
}

void ChartSink::Take(const MeasuredRow& m) {
  if (table_) return table_->Take(m);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const bool has = m.HasValue();
  if (has) {
    // Selectors count from 1, hence the -1; a row without a value passes null values and NaN
    // period and trust.
    for (std::size_t k = 0; k < bars_->infos.size(); ++k)
      values_[k] = m.values[bars_->infos[k].selector - 1];
  }
  bars_->Append(m.row.high, m.row.low, candles_ ? m.row.open : nan, candles_ ? m.row.close : nan,
                m.piece.time(m.row), has ? values_.data() : nullptr,
                has ? m.values[SmoothPeriod - 1] : nan, has ? m.trusted : nan);
}

std::string ChartSink::Render(const ChartOptions& options) {
  if (table_) return RenderPlot(format_, ChartBarsOf(table_->Finish()), options);
  return RenderPlot(format_, *bars_, options);
}

ChartBars ChartBarsOf(const KeptTable& kept) {
  // With snr null, trust comes from the kept flags rather than a rerun of the trust rule.
  return ChartBarsOf(kept.table, kept.measurement, &kept.smoothPeriod, nullptr, &kept.trusted);
}

}  // namespace cycleperiod::cli

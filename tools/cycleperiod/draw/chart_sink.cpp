#include "draw/chart_sink.h"

#include <limits>
#include <utility>

namespace cycleperiod::cli {

ChartSink::ChartSink(std::vector<SeriesInfo> infos, bool hasTime, bool candles,
                     std::size_t candleBars, std::size_t timeTexts)
    : bars_(std::move(infos), hasTime, candles, candleBars, timeTexts),
      candles_(candles),
      values_(bars_.infos.size()) {}

void ChartSink::Take(const MeasuredRow& m) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const bool has = m.HasValue();
  if (has) {
    for (std::size_t k = 0; k < values_.size(); ++k)
      values_[k] = m.values[bars_.infos[k].selector - 1];
  }
  bars_.Append(m.row.high, m.row.low, candles_ ? m.row.open : nan, candles_ ? m.row.close : nan,
               m.piece.time(m.row), has ? values_.data() : nullptr,
               has ? m.values[SmoothPeriod - 1] : nan, has ? m.values[Snr - 1] : nan);
}

}  // namespace cycleperiod::cli

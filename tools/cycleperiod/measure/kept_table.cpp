/*
 * Collects a symbol's measured rows into a KeptTable as the book hands them over, oldest bar
 * first. For a newest-first file, Finish then reverses every per-row column and text list so they
 * match the file's order. Finish moves the kept table out, so it ends the sink's use.
 */
#include "measure/kept_table.h"

#include <algorithm>
#include <limits>
#include <string>

namespace cycleperiod::cli {

TableSink::TableSink(const InputLayout& layout, const std::vector<const SeriesInfo*>& wanted,
                     bool newestFirst, bool forChart)
    : newestFirst_(newestFirst),
      forChart_(forChart),
      candles_(forChart && layout.columns.open.has_value()) {
  kept_.table.timeName = layout.columns.timeName;
  if (layout.keepColumns) kept_.table.keptColumns = layout.header;
  for (const SeriesInfo* info : wanted) kept_.measurement.series.push_back({*info, {}});
}

void TableSink::Take(const MeasuredRow& m) {
  // Opens and closes are appended only for a chart whose layout has an open column; otherwise they
  // stay empty.
  kept_.table.Append(m.piece, m.row, candles_);
  kept_.measurement.place.push_back(static_cast<int32_t>(m.place));
  const float nan = std::numeric_limits<float>::quiet_NaN();
  for (Series& series : kept_.measurement.series)
    series.values.push_back(m.values != nullptr ? ValueOf(m.values, m.trusted, series.info.selector)
                                                : nan);
  // Only a chart needs these, so without one both vectors stay empty and Finish's reversal leaves
  // them as they are.
  if (forChart_) {
    kept_.smoothPeriod.push_back(m.values != nullptr ? m.values[SmoothPeriod - 1] : nan);
    kept_.trusted.push_back(m.values != nullptr ? m.trusted : nan);
  }
}

KeptTable TableSink::Finish() {
  if (!newestFirst_) return std::move(kept_);
  // Handed oldest first: turned round into the file's order.
  PriceTable& table = kept_.table;
  for (std::vector<float>* values :
       {&table.high, &table.low, &table.open, &table.close, &kept_.smoothPeriod, &kept_.trusted}) {
    std::reverse(values->begin(), values->end());
  }
  std::reverse(table.skipped.begin(), table.skipped.end());
  std::reverse(table.keys.begin(), table.keys.end());
  std::reverse(kept_.measurement.place.begin(), kept_.measurement.place.end());
  for (Series& series : kept_.measurement.series)
    std::reverse(series.values.begin(), series.values.end());
  // Texts are packed end to end with their end offsets, so they are copied out in reversed row
  // order into fresh buffers rather than reversed in place. A column with no texts is skipped.
  for (auto [text, ends] :
       {std::pair{&table.timeText, &table.timeEnds}, std::pair{&table.keptText, &table.keptEnds}}) {
    if (ends->empty()) continue;
    std::string turned;
    std::vector<std::size_t> turnedEnds;
    turned.reserve(text->size());
    CopyTexts(*text, *ends, 0, ends->size(), true, turned, turnedEnds);
    *text = std::move(turned);
    *ends = std::move(turnedEnds);
  }
  table.newestFirst = true;
  return std::move(kept_);
}

}  // namespace cycleperiod::cli

// The chart's layout, once its panels hold their contents: the margins
// (the left fits the widest value label, the right the widest tag), the
// title's size, the legends wrapped within the picture, the panels stacked
// below the title with room for their legends, and no value label over
// another.
#pragma once

#include <string>

#include "draw/chart_model.h"

namespace cycleperiod::cli {

// The width of a text in the chart's font, at most (UTF-8 counted by
// characters, each `charWidth` wide).
double TextWidth(const std::string& text, double charWidth);

void LayOut(ChartModel& chart, const ChartOptions& options);

}  // namespace cycleperiod::cli

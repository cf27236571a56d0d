// Renders a chart model as one self-contained interactive HTML page: the
// same panels, ranges, spans and notes as the SVG, drawn by the embedded
// uPlot from the bars themselves, with zoom, pan, a range selector and the
// values of every series at the cursor.
#pragma once

#include <string>

#include "draw/chart_model.h"

namespace cycleperiod::cli {

// The model must keep its bars (ChartOptions::keepBars). Any bytes in its
// texts give a valid page.
std::string RenderHtml(const ChartModel& chart);

// A JSON string literal of any bytes: valid UTF-8, and no "<" that could
// close the script element holding it.
std::string JsonString(std::string_view bytes);

}  // namespace cycleperiod::cli

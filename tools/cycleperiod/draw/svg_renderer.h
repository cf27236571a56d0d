// Renders a chart model as a self-contained SVG document.
#pragma once

#include <string>

#include "draw/chart_model.h"

namespace cycleperiod::cli {

// Well-formed XML whatever bytes the model's texts hold.
std::string RenderSvg(const ChartModel& chart);

}  // namespace cycleperiod::cli

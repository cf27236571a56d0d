// The chart of a run, in the format its file name asks for: SVG, PNG (the
// same picture, rendered in-process) or an interactive HTML page, all three
// from one chart model.
#pragma once

#include <optional>
#include <string>

#include "draw/chart_model.h"

namespace cycleperiod::cli {

enum class PlotFormat { Svg, Png, Html };

// The format for a chart file: by its extension (.svg, .png, .html or .htm,
// in any case); SVG for standard output
// ("-") and for what is not a regular file (a pipe, a device, a descriptor
// like /dev/stdout) and has no known extension; none otherwise.
std::optional<PlotFormat> PlotFormatFor(const std::string& path);

// The chart's bytes, drawn from the bars its store kept (every bar for
// the page, which sets `options.keepBars`).
std::string RenderPlot(PlotFormat format, const ChartBars& bars, ChartOptions options);

}  // namespace cycleperiod::cli

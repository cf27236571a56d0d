// The chart of a run, in the format its file name asks for: SVG, PNG (the
// same picture, rendered in-process) or an interactive HTML page, all three
// from one chart model.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "draw/chart_model.h"

namespace cycleperiod::cli {

enum class PlotFormat { Svg, Png, Html };

// The format of a chart file by its extension (in any case); none for any
// other name.
std::optional<PlotFormat> PlotFormatOf(const std::string& path);

// The format for a chart file: by its extension; SVG for standard output
// ("-") and for what is not a regular file (a pipe, a device, a descriptor
// like /dev/stdout) and has no known extension; none otherwise.
std::optional<PlotFormat> PlotFormatFor(const std::string& path);

// The smoothed period of every row: the measured series when the run has
// it, otherwise measured for the chart alone.
std::vector<float> SmoothPeriodOf(const PriceTable& table, const Measurement& measurement);

// The signal-to-noise figure of every row, for the trust shading: the
// measured series when the run has it, otherwise measured for the chart.
std::vector<float> SnrOf(const PriceTable& table, const Measurement& measurement);

// The chart's bytes. `options.keepBars` is set for the page.
std::string RenderPlot(PlotFormat format, const PriceTable& table, const Measurement& measurement,
                       ChartOptions options);
// The SVG or PNG chart of bars kept while they streamed past.
std::string RenderPlot(PlotFormat format, const ChartBars& bars, const ChartOptions& options);

}  // namespace cycleperiod::cli

/*
 * Chooses a chart format from an output path and renders the chart in it: the path's extension
 * decides first, then what kind of file already stands there. RenderPlot builds one model per
 * call, keeping the bars only for HTML, and produces PNG from the SVG text.
 */
#include "draw/plot.h"

#include <sys/stat.h>

#include <cctype>

#include "draw/html_renderer.h"
#include "draw/png_renderer.h"
#include "draw/svg_renderer.h"

namespace cycleperiod::cli {
namespace {

std::optional<PlotFormat> PlotFormatOf(const std::string& path) {
  // A dot counts only after the last slash: "runs.v2/chart" has no extension, while "a/Chart.SVG"
  // gives Svg.
  const std::size_t dot = path.find_last_of('.');
  const std::size_t slash = path.find_last_of('/');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return std::nullopt;
  std::string extension = path.substr(dot + 1);
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (extension == "svg") return PlotFormat::Svg;
  if (extension == "png") return PlotFormat::Png;
  if (extension == "html" || extension == "htm") return PlotFormat::Html;
  return std::nullopt;
}

}  // namespace

std::optional<PlotFormat> PlotFormatFor(const std::string& path) {
  if (const std::optional<PlotFormat> format = PlotFormatOf(path)) return format;
  struct stat status {};
  // A path that does not exist, or is a regular file or a directory with no known extension, gets
  // no format.
  if (path == "-" || (::stat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode) &&
                      !S_ISDIR(status.st_mode))) {
    return PlotFormat::Svg;
  }
  return std::nullopt;
}

std::string RenderPlot(PlotFormat format, const ChartBars& bars, ChartOptions options) {
  // Bars are kept only for the page; SVG and PNG are drawn from the model without them.
  options.keepBars = format == PlotFormat::Html;
  const ChartModel chart = BuildChart(bars, options);
  if (format == PlotFormat::Html) return RenderHtml(chart);
  return format == PlotFormat::Png ? RenderPng(RenderSvg(chart)) : RenderSvg(chart);
}

}  // namespace cycleperiod::cli

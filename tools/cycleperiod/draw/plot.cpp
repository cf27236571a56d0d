#include "draw/plot.h"

#include <sys/stat.h>

#include <cctype>

#include "draw/html_renderer.h"
#include "draw/png_renderer.h"
#include "draw/svg_renderer.h"

namespace cycleperiod::cli {

std::optional<PlotFormat> PlotFormatOf(const std::string& path) {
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

std::optional<PlotFormat> PlotFormatFor(const std::string& path) {
  if (const std::optional<PlotFormat> format = PlotFormatOf(path)) return format;
  struct stat status {};
  if (path == "-" || (::stat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode) &&
                      !S_ISDIR(status.st_mode))) {
    return PlotFormat::Svg;
  }
  return std::nullopt;
}

std::vector<float> SmoothPeriodOf(const PriceTable& table, const Measurement& measurement) {
  for (const Series& series : measurement.series) {
    if (series.info.selector == SmoothPeriod) return series.values;
  }
  return Measure(table, {FindSeries("smooth-period")}).series.front().values;
}

std::vector<float> SnrOf(const PriceTable& table, const Measurement& measurement) {
  for (const Series& series : measurement.series) {
    if (series.info.selector == Snr) return series.values;
  }
  return Measure(table, {FindSeries("snr")}).series.front().values;
}

std::string RenderPlot(PlotFormat format, const PriceTable& table, const Measurement& measurement,
                       ChartOptions options) {
  options.keepBars = format == PlotFormat::Html;
  const ChartModel chart = BuildChart(table, measurement, options);
  if (format == PlotFormat::Html) return RenderHtml(chart);
  return format == PlotFormat::Png ? RenderPng(RenderSvg(chart)) : RenderSvg(chart);
}

std::string RenderPlot(PlotFormat format, const ChartBars& bars, const ChartOptions& options) {
  const ChartModel chart = BuildChart(bars, options);
  switch (format) {
    case PlotFormat::Png:
      return RenderPng(RenderSvg(chart));
    case PlotFormat::Html:
      return RenderHtml(chart);
    case PlotFormat::Svg:
      break;
  }
  return RenderSvg(chart);
}

}  // namespace cycleperiod::cli

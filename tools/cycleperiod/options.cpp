#include "options.h"

#include <CLI/CLI.hpp>
#include <iostream>

#ifndef CYCLEPERIOD_VERSION
#define CYCLEPERIOD_VERSION "unknown"
#endif

namespace cycleperiod::cli {
namespace {

std::vector<std::string> SplitNames(const std::string& list) {
  std::vector<std::string> names;
  std::size_t start = 0;
  for (std::size_t comma; (comma = list.find(',', start)) != std::string::npos; start = comma + 1) {
    names.push_back(list.substr(start, comma - start));
  }
  names.push_back(list.substr(start));
  return names;
}

}  // namespace

std::optional<int> ParseOptions(int argc, char** argv, Options& options) {
  CLI::App app{
      "Computes the dominant cycle period of a price series, bar by bar, from a CSV file of\n"
      "price bars with high and low columns, and writes it as CSV and as an SVG chart."};
  app.set_version_flag("--version", std::string("cycleperiod ") + CYCLEPERIOD_VERSION);

  app.add_option("FILE", options.input,
                 "CSV file of price bars; - reads standard input (default: the bundled sample)")
      ->type_name("FILE");

  std::string nameList;
  for (const SeriesInfo& info : AllSeries)
    nameList += (nameList.empty() ? "" : ", ") + std::string(info.name);
  std::string outputList;
  auto* outputOption =
      app.add_option("--output", outputList, "series to compute, comma-separated: " + nameList)
          ->type_name("NAME[,NAME...]")
          ->check([&nameList](const std::string& list) {
            for (const std::string& name : SplitNames(list)) {
              if (!FindSeries(name))
                return "unknown series '" + name + "'; the names are " + nameList;
            }
            return std::string();
          });
  bool all = false;
  app.add_flag("--all", all, "compute all ten series")->excludes(outputOption);

  app.add_option("-o,--out", options.outFile, "write the CSV to FILE instead of standard output")
      ->type_name("FILE");
  app.add_option("--plot", options.plotFile,
                 "also draw the price and the series into FILE: an SVG picture, a PNG image, or "
                 "an interactive HTML page (zoom, pan, values at the cursor), by its extension")
      ->type_name("FILE.svg|.png|.html")
      ->check([](const std::string& path) {
        return PlotFormatOf(path) ? std::string()
                                  : "the chart's name must end in .svg, .png or .html";
      });
  app.add_option("--last", options.window.last,
                 "draw and write only the last N bars (measured over all of them)")
      ->type_name("N")
      ->check(CLI::PositiveNumber);
  const auto date = [](const std::string& text) {
    return IsWindowDate(text) ? std::string() : "'" + text + "' is not a date like 2008-06-30";
  };
  app.add_option("--from", options.window.from,
                 "draw and write only the bars from DATE on (measured over all of them)")
      ->type_name("DATE")
      ->check(date);
  app.add_option("--to", options.window.to, "draw and write only the bars up to DATE, included")
      ->type_name("DATE")
      ->check(date);
  app.add_option("--width", options.width, "width of the chart in pixels (default 1200)")
      ->type_name("PIXELS")
      ->check(CLI::Range(MinChartWidth, MaxChartSide));
  auto* heightOption =
      app.add_option("--height", options.height,
                     "height of the chart in pixels (default: 300 for the price, 150 per series)")
          ->type_name("PIXELS")
          ->check(CLI::Range(0.0, MaxChartSide));

  ReadOptions& read = options.read;
  app.add_option("--high-column", read.highColumn, "name of the high column (default: high)")
      ->type_name("NAME");
  app.add_option("--low-column", read.lowColumn, "name of the low column (default: low)")
      ->type_name("NAME");
  std::string delimiter;
  app.add_option("--delimiter", delimiter, "field delimiter: , ; or tab (default: detected)")
      ->type_name("CHAR")
      ->check([](const std::string& d) {
        return d == "," || d == ";" || d == "tab" || d == "\t" ? std::string()
                                                               : "must be ',', ';' or 'tab'";
      });

  try {
    app.parse(argc, argv);
  } catch (const CLI::Success& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    std::cerr << "cycleperiod: " << e.what() << " (see --help)\n";
    return ExitUsage;
  }

  if (all) {
    for (const SeriesInfo& info : AllSeries) options.series.push_back(&info);
  } else {
    for (const std::string& name : SplitNames(outputList.empty() ? "smooth-period" : outputList))
      options.series.push_back(FindSeries(name));
  }
  if (!options.plotFile.empty()) options.plotFormat = *PlotFormatOf(options.plotFile);
  const double least = MinChartHeight(options.series.size() + 1);
  if (heightOption->count() > 0 && options.height < least) {
    std::cerr << "cycleperiod: --height: a chart of " << options.series.size() + 1
              << " panels needs at least " << least << " pixels (see --help)\n";
    return ExitUsage;
  }
  if (!delimiter.empty()) read.delimiter = delimiter == "tab" ? '\t' : delimiter[0];
  return std::nullopt;
}

}  // namespace cycleperiod::cli

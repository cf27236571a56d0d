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
  app.add_option("--plot", options.plotFile, "also draw the price and the series into FILE.svg")
      ->type_name("FILE.svg");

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
  if (!delimiter.empty()) read.delimiter = delimiter == "tab" ? '\t' : delimiter[0];
  return std::nullopt;
}

}  // namespace cycleperiod::cli

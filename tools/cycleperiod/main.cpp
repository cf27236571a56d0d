// cycleperiod: reads price bars from CSV, computes cycle series with the
// library, and writes them as CSV and, if asked, as an SVG chart.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "atomic_file.h"
#include "bundled_sample.h"
#include "csv_reader.h"
#include "csv_writer.h"
#include "cycleperiod.h"
#include "series.h"
#include "svg_chart.h"

#ifndef CYCLEPERIOD_VERSION
#define CYCLEPERIOD_VERSION "unknown"
#endif
#ifndef CYCLEPERIOD_SAMPLE
#define CYCLEPERIOD_SAMPLE ""
#endif

namespace cycleperiod::cli {
namespace {

constexpr int ExitData = 1;
constexpr int ExitUsage = 2;

std::string ReadAll(const std::string& file) {
  std::FILE* in = file == "-" ? stdin : std::fopen(file.c_str(), "rb");
  if (in == nullptr) throw DataError("cannot read '" + file + "': " + std::strerror(errno));
  // A regular file is read in one piece; a pipe in growing ones.
  std::error_code unknown;
  const std::uintmax_t expected = file == "-" ? 0 : std::filesystem::file_size(file, unknown);
  std::string text;
  std::size_t size = 0;
  for (;;) {
    text.resize(std::max<std::size_t>(
        {size * 2, 1 << 16, unknown ? 0 : static_cast<std::size_t>(expected) + 1}));
    size += std::fread(text.data() + size, 1, text.size() - size, in);
    if (size < text.size()) break;
  }
  const bool failed = std::ferror(in) != 0;
  if (in != stdin) std::fclose(in);
  if (failed) throw DataError("cannot read '" + file + "': " + std::strerror(errno));
  text.resize(size);
  return text;
}

std::string BaseName(const std::string& path) {
  const std::size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::vector<std::string> SplitNames(const std::string& list) {
  std::vector<std::string> names;
  std::size_t start = 0;
  for (std::size_t comma; (comma = list.find(',', start)) != std::string::npos; start = comma + 1) {
    names.push_back(list.substr(start, comma - start));
  }
  names.push_back(list.substr(start));
  return names;
}

const SeriesInfo* FindSeries(const std::string& name) {
  for (const SeriesInfo& info : AllSeries) {
    if (name == info.name) return &info;
  }
  return nullptr;
}

std::vector<Series> Compute(const PriceTable& table, const std::vector<std::string>& names) {
  std::vector<Series> series;
  for (const std::string& name : names) {
    const SeriesInfo& info = *FindSeries(name);
    Series s{info, std::vector<float>(table.size())};
    CyclePeriod(table.high.data(), table.low.data(), info.selector,
                static_cast<int32_t>(table.size()), s.values.data());
    series.push_back(std::move(s));
  }
  return series;
}

int Run(int argc, char** argv) {
  CLI::App app{
      "Computes the dominant cycle period of a price series, bar by bar, from a CSV file of\n"
      "price bars with high and low columns, and writes it as CSV and as an SVG chart."};
  app.set_version_flag("--version", std::string("cycleperiod ") + CYCLEPERIOD_VERSION);

  std::string file;
  app.add_option("FILE", file,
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

  std::string outFile, plotFile;
  app.add_option("-o,--out", outFile, "write the CSV to FILE instead of standard output")
      ->type_name("FILE");
  app.add_option("--plot", plotFile, "also draw the price and the series into FILE.svg")
      ->type_name("FILE.svg");

  ReadOptions read;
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

  std::vector<std::string> outputs = SplitNames(outputList.empty() ? "smooth-period" : outputList);
  if (all) {
    outputs.clear();
    for (const SeriesInfo& info : AllSeries) outputs.emplace_back(info.name);
  }
  if (!delimiter.empty()) read.delimiter = delimiter == "tab" ? '\t' : delimiter[0];
  if (file.empty()) {
    file = BundledSamplePath(CYCLEPERIOD_SAMPLE);
    std::cerr << "cycleperiod: no FILE given; reading the bundled sample " << file << "\n";
  }

  try {
    const PriceTable table = ReadPrices(ReadAll(file), file == "-" ? "standard input" : file, read);
    const std::vector<Series> series = Compute(table, outputs);

    // Every output is complete before any of them replaces a file.
    std::optional<AtomicFile> csv, plot;
    if (!outFile.empty()) csv.emplace(outFile);
    if (!plotFile.empty()) {
      plot.emplace(plotFile);
      const std::string svg = RenderChart(
          table, series, "Dominant cycle of " + BaseName(file == "-" ? "standard input" : file));
      if (std::fwrite(svg.data(), 1, svg.size(), plot->stream()) != svg.size()) {
        throw std::runtime_error("cannot write '" + plotFile + "': " + std::strerror(errno));
      }
    }
    if (!WriteCsv(csv ? csv->stream() : stdout, table, series)) {
      throw std::runtime_error("cannot write '" + (csv ? outFile : std::string("standard output")) +
                               "': " + std::strerror(errno));
    }
    if (csv) csv->Commit();
    if (plot) plot->Commit();
  } catch (const std::exception& e) {
    std::cerr << "cycleperiod: " << e.what() << "\n";
    return ExitData;
  }
  return 0;
}

}  // namespace
}  // namespace cycleperiod::cli

int main(int argc, char** argv) {
  try {
    return cycleperiod::cli::Run(argc, argv);
  } catch (const std::exception& e) {
    std::cerr << "cycleperiod: " << e.what() << "\n";
    return 1;
  }
}

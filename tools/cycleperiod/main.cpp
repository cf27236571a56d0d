// cycleperiod: reads price bars from CSV, measures their cycle with the
// library, and writes the series as CSV and, if asked, as an SVG chart.
// Each role lives in its own folder; this file only wires them together.
#include <iostream>
#include <string>

#include "draw/chart_model.h"
#include "draw/svg_renderer.h"
#include "measure/measure.h"
#include "options.h"
#include "read/input_file.h"
#include "read/price_table.h"
#include "write/csv_writer.h"
#include "write/output_set.h"

#ifndef CYCLEPERIOD_SAMPLE
#define CYCLEPERIOD_SAMPLE ""
#endif

namespace cycleperiod::cli {
namespace {

std::string BaseName(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

int Run(int argc, char** argv) {
  Options options;
  if (const std::optional<int> status = ParseOptions(argc, argv, options)) return *status;
  if (options.input.empty()) {
    options.input = CYCLEPERIOD_SAMPLE;
    std::cerr << "cycleperiod: no FILE given; reading the bundled sample " << options.input << "\n";
  }

  try {
    const std::string source = SourceName(options.input);
    const PriceTable table = ReadPrices(ReadInput(options.input), source, options.read);
    const Measurement measurement = Measure(table, options.series);

    // Every output is complete before any of them replaces a file.
    OutputSet outputs;
    ByteSink& csv = outputs.Add(options.outFile.empty() ? "-" : options.outFile);
    if (!options.plotFile.empty()) {
      const ChartModel chart =
          BuildChart(table, measurement, "Dominant cycle of " + BaseName(source));
      outputs.Add(options.plotFile).Write(RenderSvg(chart));
    }
    WriteCsv(csv, table, measurement);
    outputs.Commit();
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

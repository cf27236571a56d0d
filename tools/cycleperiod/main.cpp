// cycleperiod: reads price bars from CSV, measures their cycle with the
// library, and writes the series as CSV and, if asked, as a chart (SVG, PNG or an interactive
// page). Each role lives in its own folder; this file only wires them together.
#include <iostream>
#include <optional>
#include <string>

#include "draw/bar_window.h"
#include "draw/plot.h"
#include "measure/measure.h"
#include "options.h"
#include "read/bundled_sample.h"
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
    options.input = BundledSamplePath(CYCLEPERIOD_SAMPLE);
    std::cerr << "cycleperiod: no FILE given; reading the bundled sample " << options.input << "\n";
  }

  // Outputs that would overwrite each other or the input.
  const std::string csvFile = options.outFile.empty() ? "-" : options.outFile;
  if (!options.plotFile.empty() && SameFile(csvFile, options.plotFile)) {
    std::cerr << "cycleperiod: the CSV and the chart would both go to '" << options.plotFile
              << "' (see --help)\n";
    return ExitUsage;
  }
  for (const std::string& output : {csvFile, options.plotFile}) {
    if (!output.empty() && options.input != "-" && SameFile(options.input, output)) {
      std::cerr << "cycleperiod: '" << output << "' is the input file; it would be overwritten"
                << " (see --help)\n";
      return ExitUsage;
    }
  }

  // The chart's format, by its name; checked after the collisions, which
  // say more about a name like the CSV's.
  if (!options.plotFile.empty()) {
    const std::optional<PlotFormat> format = PlotFormatFor(options.plotFile);
    if (!format) {
      std::cerr << "cycleperiod: --plot '" << options.plotFile
                << "': the chart's name must end in .svg, .png or .html (see --help)\n";
      return ExitUsage;
    }
    options.plotFormat = *format;
  }

  try {
    const std::string source = SourceName(options.input);
    const PriceTable table = ReadPrices(ReadInput(options.input), source, options.read);
    const Measurement measurement = Measure(table, options.series);

    // A window draws and writes some of the bars, measured over all of them.
    std::optional<PriceTable> windowTable;
    std::optional<Measurement> windowMeasurement;
    BarWindow window{0, table.size()};
    if (options.window.any()) {
      window = ChooseWindow(table, options.window, source);
      windowTable = SliceTable(table, window);
      windowMeasurement = SliceMeasurement(measurement, window);
    }
    const PriceTable& shown = windowTable ? *windowTable : table;
    const Measurement& shownMeasurement = windowMeasurement ? *windowMeasurement : measurement;

    // Every output is complete before any of them replaces a file.
    OutputSet outputs;
    ByteSink& csv = outputs.Add(csvFile);
    if (!options.plotFile.empty()) {
      const std::vector<float> smooth = SliceValues(SmoothPeriodOf(table, measurement), window);
      ChartOptions chart;
      chart.title = "Dominant cycle of " + BaseName(source);
      chart.width = options.width;
      chart.height = options.height;
      chart.smoothPeriod = &smooth;
      chart.firstRow = window.begin;
      outputs.Add(options.plotFile)
          .Write(RenderPlot(options.plotFormat, shown, shownMeasurement, chart));
    }
    WriteCsv(csv, shown, shownMeasurement);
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

#include "run.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <filesystem>
#include <future>
#include <iostream>
#include <iterator>
#include <limits>
#include <map>
#include <set>
#include <stdexcept>
#include <utility>

#include "draw/bar_window.h"
#include "draw/chart_model.h"
#include "draw/plot.h"
#include "jobs.h"
#include "measure/measure.h"
#include "measure/symbol_book.h"
#include "read/block_reader.h"
#include "read/input_file.h"
#include "write/csv_writer.h"
#include "write/live_output.h"
#include "write/output_set.h"
#include "write/signal_cleanup.h"

namespace cycleperiod::cli {
namespace {

namespace fs = std::filesystem;

// What one input's run writes where.
struct FilePlan {
  std::string input;
  std::string csv;                      // "-" for standard output
  std::string chart;                    // one chart, or none
  std::string chartDir;                 // with --by: one chart per symbol in this folder
  PlotFormat format = PlotFormat::Svg;  // of the charts
  std::string extension;                // of the charts in chartDir
};

// Another input failed first (and is the one reported).
struct Stopped : std::runtime_error {
  Stopped() : std::runtime_error("stopped") {}
};

std::string BaseName(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The base name without its last extension.
std::string Stem(const std::string& path) {
  const std::string base = BaseName(path);
  const std::size_t dot = base.find_last_of('.');
  return dot == std::string::npos || dot == 0 ? base : base.substr(0, dot);
}

// A symbol as a file name: '/', '%', control bytes and a leading dot
// written as %XX, so that no two symbols share a name.
std::string FileNameOf(const std::string& symbol) {
  static constexpr char Hex[] = "0123456789ABCDEF";
  std::string name;
  for (std::size_t i = 0; i < symbol.size(); ++i) {
    const auto c = static_cast<unsigned char>(symbol[i]);
    if (c == '/' || c == '%' || c < 0x20 || c == 0x7F || (i == 0 && c == '.')) {
      ((name += '%') += Hex[c >> 4]) += Hex[c & 15];
    } else {
      name += static_cast<char>(c);
    }
  }
  return name;
}

int UsageError(const std::string& message) {
  std::cerr << "cycleperiod: " << message << " (see --help)\n";
  return ExitUsage;
}

// A chart's title and the size the options ask for.
ChartOptions ChartOptionsFor(const std::string& title, const Options& o) {
  ChartOptions chart;
  chart.title = title;
  chart.width = o.width;
  chart.height = o.height;
  chart.trust = o.trustBelow.has_value();
  chart.trustBelow = o.trustBelow.value_or(TrustDefaultDb);
  return chart;
}

// The chart of a measured table, as the options ask.
std::string DrawChart(PlotFormat format, const PriceTable& table, const Measurement& measurement,
                      const std::string& title, const Options& o) {
  const std::vector<float> smooth = SmoothPeriodOf(table, measurement);
  const std::vector<float> snr = SnrOf(table, measurement);
  ChartOptions chart = ChartOptionsFor(title, o);
  chart.smoothPeriod = &smooth;
  chart.snr = &snr;
  return RenderPlot(format, table, measurement, chart);
}

// The chart of bars kept while they streamed past (SVG or PNG).
std::string DrawChart(PlotFormat format, const ChartBars& bars, const std::string& title,
                      const Options& o) {
  return RenderPlot(format, bars, ChartOptionsFor(title, o));
}

// The chart of a symbol as its book kept it.
std::string DrawChart(PlotFormat format, const SymbolBook::Symbol& symbol, const std::string& title,
                      const Options& o) {
  if (symbol.bars) return DrawChart(format, *symbol.bars, title, o);
  return DrawChart(format, symbol.table, Measure(symbol.table, o.series), title, o);
}

// Checks the options against each other and plans each input's outputs;
// returns the exit status when the run ends here.
std::optional<int> Plan(const Options& o, std::vector<FilePlan>& plans) {
  const bool several = o.inputs.size() > 1;
  const bool bySymbol = !o.read.columns.symbol.empty();
  if (several && o.outDir.empty()) return UsageError("several inputs need --out-dir");
  if (!o.outDir.empty() && !o.outFile.empty())
    return UsageError("-o and --out-dir exclude each other");
  if (!o.plotFile.empty() && (several || bySymbol || !o.plotDir.empty()))
    return UsageError("--plot draws one chart: with several inputs or --by, use --plot-dir");
  if (o.plotDirFormat != "svg" && o.plotDir.empty())
    return UsageError("--plot-format needs --plot-dir");
  if (o.window.any() && (several || bySymbol || o.follow))
    return UsageError("--last, --from and --to take one input, without --by and --follow");
  if (o.follow && (several || !o.outDir.empty() || !o.plotFile.empty() || !o.plotDir.empty() ||
                   o.read.newestFirst))
    return UsageError(
        "--follow reads one input oldest first, and writes no chart and no --out-dir");

  for (const std::string& input : o.inputs) {
    FilePlan plan{input,           o.outFile.empty() ? "-" : o.outFile,
                  o.plotFile,      "",
                  PlotFormat::Svg, o.plotDirFormat};
    if (!o.plotDir.empty()) plan.format = *PlotFormatOf("." + o.plotDirFormat);
    if (!o.outDir.empty() || !o.plotDir.empty()) {
      if (input == "-") return UsageError("standard input has no name for --out-dir or --plot-dir");
    }
    if (!o.outDir.empty()) plan.csv = (fs::path(o.outDir) / BaseName(input)).string();
    if (!o.plotDir.empty()) {
      const std::string chart = Stem(input) + "." + o.plotDirFormat;
      if (!bySymbol)
        plan.chart = (fs::path(o.plotDir) / chart).string();
      else
        plan.chartDir = several ? (fs::path(o.plotDir) / Stem(input)).string() : o.plotDir;
    }
    plans.push_back(plan);
  }

  // Outputs that would overwrite each other or an input.
  if (!several) {
    const FilePlan& plan = plans[0];
    if (!plan.chart.empty() && SameFile(plan.csv, plan.chart)) {
      return UsageError("the CSV and the chart would both go to '" + plan.chart + "'");
    }
    for (const std::string& output : {plan.csv, plan.chart}) {
      if (!output.empty() && plan.input != "-" && SameFile(plan.input, output))
        return UsageError("'" + output + "' is the input file; it would be overwritten");
    }
    // The chart's format, by its name; checked after the collisions, which
    // say more about a name like the CSV's.
    if (!o.plotFile.empty()) {
      const std::optional<PlotFormat> format = PlotFormatFor(o.plotFile);
      if (!format) {
        return UsageError("--plot '" + o.plotFile +
                          "': the chart's name must end in .svg, .png or .html");
      }
      plans[0].format = *format;
    }
    return std::nullopt;
  }
  std::set<std::pair<dev_t, ino_t>> inputs;
  for (const std::string& input : o.inputs) {
    struct stat status {};
    if (stat(input.c_str(), &status) == 0) inputs.insert({status.st_dev, status.st_ino});
  }
  std::map<std::string, const std::string*> written;  // output, by its input
  for (const FilePlan& plan : plans) {
    for (const std::string* output : {&plan.csv, &plan.chart, &plan.chartDir}) {
      if (output->empty()) continue;
      const std::string key = fs::absolute(*output).lexically_normal().string();
      const auto [at, added] = written.emplace(key, &plan.input);
      if (!added) {
        return UsageError("'" + *at->second + "' and '" + plan.input +
                          "' would both be written to '" + *output + "'");
      }
      struct stat status {};
      if (output != &plan.chartDir && stat(output->c_str(), &status) == 0 &&
          inputs.count({status.st_dev, status.st_ino}) > 0)
        return UsageError("'" + *output + "' is an input file; it would be overwritten");
    }
  }
  return std::nullopt;
}

// Draws the chart of each symbol of a measured input.
void DrawCharts(const FilePlan& plan, const Options& o, const SymbolBook& book, OutputSet& outputs,
                unsigned jobs) {
  const std::string title = "Dominant cycle of " + BaseName(SourceName(plan.input));
  fs::create_directories(plan.chartDir);
  const auto& symbols = book.symbols();
  RunJobs(symbols.size(), jobs, [&](std::size_t s) {
    const SymbolBook::Symbol& symbol = symbols[s];
    const std::string path =
        (fs::path(plan.chartDir) / (FileNameOf(symbol.name) + "." + plan.extension)).string();
    ByteSink& chart = outputs.Add(path);
    chart.Write(DrawChart(plan.format, symbol, title + " " + symbol.name, o));
    outputs.Finish(chart);
  });
}

// One input whose window of bars is drawn and written (--last, --from,
// --to), measured over all of them: the whole table is held.
void RunWindow(const FilePlan& plan, const Options& o, const std::string& source, ByteSink& csv,
               ByteSink* chart) {
  const PriceTable table = ReadPrices(TextInput::Open(plan.input, false), source, o.read);
  const Measurement measurement = Measure(table, o.series);
  const BarWindow window = ChooseWindow(table, o.window, source);
  const PriceTable shown = SliceTable(table, window);
  const Measurement shownMeasurement = SliceMeasurement(measurement, window);
  if (chart != nullptr) {
    const std::vector<float> smooth = SliceValues(SmoothPeriodOf(table, measurement), window);
    const std::vector<float> snr = SliceValues(SnrOf(table, measurement), window);
    ChartOptions options = ChartOptionsFor("Dominant cycle of " + BaseName(source), o);
    options.smoothPeriod = &smooth;
    options.snr = &snr;
    options.firstRow = window.begin;
    chart->Write(RenderPlot(plan.format, shown, shownMeasurement, options));
  }
  WriteCsv(csv, shown, shownMeasurement);
}

// Reads, measures and writes one input; `stop` tells that another input
// has failed, so that this one may end early.
void RunFile(const FilePlan& plan, const Options& o, OutputSet& outputs, unsigned jobs,
             const std::function<bool()>& stop) {
  const std::string source = SourceName(plan.input);
  ByteSink& csv = outputs.Add(plan.csv);
  ByteSink* chart = plan.chart.empty() ? nullptr : &outputs.Add(plan.chart);
  if (o.window.any()) return RunWindow(plan, o, source, csv, chart);
  ReadOptions read = o.read;
  const bool keepTables = chart != nullptr || !plan.chartDir.empty();
  read.candles = keepTables;  // only charts draw them
  BlockReader reader(TextInput::Open(plan.input, false), source, read, false, jobs);
  const InputLayout& layout = reader.layout();
  // SVG and PNG charts draw from a compact store that grows by a few
  // bytes per bar; the page shows every bar, so it keeps the whole table.
  std::optional<SymbolBook::ChartKeep> chartKeep;
  if (plan.format != PlotFormat::Html)
    chartKeep = SymbolBook::ChartKeep{MostCandleBars(o.width), MostTimeTexts(o.width)};
  SymbolBook book(layout, o.series, o.read.newestFirst, keepTables, jobs, chartKeep);

  std::string header;
  AppendCsvHeader(header, layout.columns.timeName, layout.columns.symbolName, o.series);
  csv.Write(header);
  std::size_t rows = 0;
  if (o.read.newestFirst) {
    // Measured from the last row up, once all are read.
    RowBlock block, all;
    while (reader.Next(block)) {
      if (stop()) throw Stopped();
      rows += block.size();
      std::move(block.pieces.begin(), block.pieces.end(), std::back_inserter(all.pieces));
      if (all.error()) break;
    }
    BlockValues values;
    std::vector<std::string> texts;
    book.Measure(all, values);
    WriteRows(csv, layout, all, values, jobs, texts);
  } else {
    // Three blocks in flight: the next one read while this one is measured
    // and the one before written (measuring goes in order, symbol by symbol).
    // On one thread, each step when its result is needed.
    const auto policy = jobs > 1 ? std::launch::async : std::launch::deferred;
    std::array<RowBlock, 3> blocks;
    std::array<BlockValues, 3> values;
    std::array<std::vector<std::string>, 3> texts;
    const auto next = [&reader, &blocks](std::size_t slot) { return reader.Next(blocks[slot]); };
    std::future<bool> reading = std::async(policy, next, 0);
    std::future<void> writing;
    for (std::size_t k = 0; reading.get(); ++k) {
      const std::size_t slot = k % 3;
      if (stop()) throw Stopped();
      rows += blocks[slot].size();
      reading = std::async(policy, next, (k + 1) % 3);
      book.Measure(blocks[slot], values[slot]);
      if (writing.valid()) writing.get();
      writing = std::async(policy, [&, slot] {
        WriteRows(csv, layout, blocks[slot], values[slot], jobs, texts[slot]);
      });
    }
    if (writing.valid()) writing.get();
  }
  if (rows == 0) throw DataError(source + ": no price bars after the header row");
  if (chart != nullptr) {
    chart->Write(
        DrawChart(plan.format, book.symbols().front(), "Dominant cycle of " + BaseName(source), o));
    outputs.Finish(*chart);
  }
  if (!plan.chartDir.empty()) DrawCharts(plan, o, book, outputs, jobs);
  outputs.Finish(csv);
}

// Every input on its own, several at a time; every output or none.
int RunFiles(const Options& o, const std::vector<FilePlan>& plans) {
  const unsigned jobs = o.jobs > 0 ? o.jobs : AllCores();
  const auto outer = static_cast<unsigned>(std::min<std::size_t>(plans.size(), jobs));
  const unsigned inner = std::max(1U, jobs / outer);
  std::atomic<std::size_t> failed{std::numeric_limits<std::size_t>::max()};
  try {
    for (const std::string& dir : {o.outDir, o.plotDir}) {
      if (!dir.empty()) fs::create_directories(dir);
    }
    OutputSet outputs;
    RunJobs(plans.size(), outer, [&](std::size_t i) {
      try {
        RunFile(plans[i], o, outputs, inner, [&] { return failed.load() < i; });
      } catch (...) {
        // The first input by order to fail is the one reported.
        std::size_t seen = failed.load();
        while (i < seen && !failed.compare_exchange_weak(seen, i)) {
        }
        throw;
      }
    });
    outputs.Commit();
  } catch (const std::exception& e) {
    std::cerr << "cycleperiod: " << e.what() << "\n";
    return ExitData;
  }
  return 0;
}

// One input, its rows measured and written as they arrive.
int RunFollow(const Options& o, const FilePlan& plan) {
  try {
    InstallSignalCleanup();
    const std::string source = SourceName(plan.input);
    ReadOptions read = o.read;
    read.candles = false;
    BlockReader reader(TextInput::Open(plan.input, true), source, read, true, 1);
    const InputLayout& layout = reader.layout();
    LiveOutput csv(plan.csv);
    if (csv.empty()) {
      std::string header;
      AppendCsvHeader(header, layout.columns.timeName, layout.columns.symbolName, o.series);
      csv.Write(header);
    }
    SymbolBook book(layout, o.series, false, false, 1);
    RowBlock block;
    BlockValues values;
    std::vector<std::string> texts;
    std::size_t rows = 0;
    while (reader.Next(block)) {
      rows += block.size();
      book.Measure(block, values);
      WriteRows(csv, layout, block, values, 1, texts);
    }
    if (rows == 0) throw DataError(source + ": no price bars after the header row");
  } catch (const std::exception& e) {
    std::cerr << "cycleperiod: " << e.what() << "\n";
    return ExitData;
  }
  return 0;
}

}  // namespace

int Run(const Options& options) {
  std::vector<FilePlan> plans;
  if (const std::optional<int> status = Plan(options, plans)) return *status;
  return options.follow ? RunFollow(options, plans[0]) : RunFiles(options, plans);
}

}  // namespace cycleperiod::cli

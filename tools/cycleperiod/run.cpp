#include "run.h"

#include <algorithm>
#include <atomic>
#include <deque>
#include <filesystem>
#include <iostream>
#include <limits>
#include <optional>
#include <stdexcept>
#include <utility>

#include "block_pipeline.h"
#include "draw/chart_model.h"
#include "draw/chart_sink.h"
#include "draw/plot.h"
#include "draw/png_renderer.h"
#include "jobs.h"
#include "measure/kept_table.h"
#include "measure/row_window.h"
#include "measure/symbol_book.h"
#include "plan.h"
#include "read/block_reader.h"
#include "read/input_file.h"
#include "write/csv_writer.h"
#include "write/live_output.h"
#include "write/output_set.h"
#include "write/signal_cleanup.h"

namespace cycleperiod::cli {
namespace {

namespace fs = std::filesystem;

// Another input failed first (and is the one reported).
struct Stopped : std::runtime_error {
  Stopped() : std::runtime_error("stopped") {}
};

// Outputs found to clash once the input is read: a usage error.
struct Clash : std::runtime_error {
  using std::runtime_error::runtime_error;
};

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

// Opens an input and reads its header: the reader of a run of any kind.
// With --keep-columns, an input column named like a series written after
// it is refused (a Clash).
std::unique_ptr<BlockReader> OpenInput(const std::string& input, const ReadOptions& read,
                                       const std::vector<const SeriesInfo*>& series, bool follow,
                                       unsigned jobs, FollowEvents events = {}) {
  events.headerLine = read.columns.names.empty();
  auto reader = std::make_unique<BlockReader>(TextInput::Open(input, follow, std::move(events)),
                                              SourceName(input), read, follow, jobs);
  if (!read.keepColumns) return reader;
  const std::vector<std::string>& header = reader->layout().header;
  for (std::size_t i = 0; i < header.size(); ++i) {
    for (const SeriesInfo* s : series) {
      if (ColumnKey(header[i]) == ColumnKey(s->name)) {
        throw Clash(SourceName(input) + ": column " + std::to_string(i + 1) + ", " +
                    Quoted(header[i]) + ", is named like the series " + Quoted(s->name) +
                    " that --keep-columns writes after it; rename the column, or leave the "
                    "series out of --output");
      }
    }
  }
  return reader;
}

// The output's header row.
std::string OutputHeader(const InputLayout& layout, const std::vector<const SeriesInfo*>& series) {
  std::string header;
  if (layout.keepColumns) {
    AppendKeptHeader(header, layout.header, series);
  } else {
    AppendCsvHeader(header, layout.columns.timeName, layout.columns.symbolName, series);
  }
  return header;
}

// The line that says, on standard error once the run has succeeded, that
// no bar of a file (with --by, of some symbols) has a value yet, as it is
// too short for the first value; empty when every one has some.
std::string ShortNote(const SymbolBook& book, const InputLayout& layout, std::size_t rows) {
  constexpr std::int64_t Needed = CYCLEPERIOD_WARM_UP_BARS + 1;
  const std::vector<std::int64_t> bars = book.BarCounts();
  const auto few = static_cast<std::size_t>(
      std::count_if(bars.begin(), bars.end(), [](std::int64_t n) { return n < Needed; }));
  if (few == 0) return {};
  std::string line = "cycleperiod: " + layout.source + ": ";
  if (layout.columns.symbol) {
    line += std::to_string(few) + " of " + std::to_string(bars.size()) + " symbols " +
            (few == 1 ? "has" : "have") + " no value yet: a symbol's first value needs " +
            std::to_string(Needed) + " bars, and " + (few == 1 ? "it has" : "they have") + " fewer";
  } else {
    const std::int64_t has = bars.empty() ? 0 : bars[0];
    line += "no bar has a value yet: the first value needs " + std::to_string(Needed) +
            " bars, and the file has " + std::to_string(has);
    if (static_cast<std::size_t>(has) != rows) {
      line += " (its other rows of " + std::to_string(rows) +
              " revise a bar or are left out by --missing skip)";
    }
  }
  return line + "\n";
}

// The trust rule's threshold where the run needs the rule, for the trusted
// series or the charts' shading: --trust-below's (off turns off the
// shading only, and leaves the default). None otherwise: then the streams
// do no work for the rule.
std::optional<double> TrustBelow(const Options& o, bool charts) {
  for (const SeriesInfo* info : o.series) {
    if (info->selector == TrustedSelector) return o.trustBelow.value_or(TrustDefaultDb);
  }
  return charts ? o.trustBelow : std::nullopt;
}

// A chart's title and the size the options ask for; `firstRow` is the row
// of its first bar in the file.
ChartOptions ChartOptionsFor(const std::string& title, const Options& o, std::size_t firstRow = 0) {
  ChartOptions chart;
  chart.title = title;
  chart.width = o.width;
  chart.height = o.height;
  chart.trust = o.trustBelow.has_value();
  chart.trustBelow = o.trustBelow.value_or(TrustDefaultDb);
  chart.logPrice = o.priceScale == "log";
  chart.firstRow = firstRow;
  return chart;
}

// The symbols of an input in the order they first appeared, each with its
// chart's store.
struct SymbolCharts {
  std::deque<std::string> names;
  std::deque<ChartSink> charts;  // a deque keeps them in place
};

// Draws the chart of each symbol of a measured input, none when one of
// them would overwrite a file in `kept` (the inputs and the other outputs).
void DrawCharts(const FilePlan& plan, const Options& o, SymbolCharts& symbols, OutputSet& outputs,
                const FileSet& kept, unsigned jobs) {
  const std::string title = "Dominant cycle of " + BaseName(SourceName(plan.input));
  std::vector<std::string> paths;
  for (const std::string& name : symbols.names) {
    paths.push_back((fs::path(plan.chartDir) / (FileNameOf(name) + "." + plan.extension)).string());
    if (const std::string* what = kept.Find(paths.back())) {
      throw Clash("the chart of symbol " + Quoted(name) + " would overwrite '" + paths.back() +
                  "', " + *what);
    }
  }
  outputs.MakeFolder(plan.chartDir);
  RunJobs(paths.size(), jobs, [&](std::size_t s) {
    ByteSink& chart = outputs.Add(paths[s]);
    chart.Write(symbols.charts[s].Render(ChartOptionsFor(title + " " + symbols.names[s], o)));
    outputs.Finish(chart);
  });
}

// Reads and measures an input block by block, handing each measured block
// to `write`; returns the rows read. Newest first, measured from the last
// row up once all are read; else three blocks in flight (on one thread,
// each step when it is needed). `stop` tells that another input has
// failed, so that this one may end early.
std::size_t MeasureInput(BlockReader& reader, SymbolBook& book, const Options& o, unsigned jobs,
                         const std::function<bool()>& stop, const BlockPipeline::Write& write) {
  BlockPipeline pipeline(
      o.read.newestFirst ? BlockPipeline::Shape::Gathered : BlockPipeline::Shape::Overlapped,
      jobs > 1);
  const std::size_t rows = pipeline.Run(
      [&](RowBlock& block) {
        if (stop()) throw Stopped();
        return reader.Next(block);
      },
      [&](BlockPipeline::Slot& slot) { book.Measure(slot.block, slot.values); }, write);
  if (rows == 0) throw DataError(reader.layout().source + ": no price bars after the header row");
  book.Finish();
  return rows;
}

// Says once that an input has no time column, when it was not told so.
void SayIfUntimed(const InputLayout& layout, const ReadOptions& read) {
  if (layout.columns.time || read.columns.time == "none") return;
  // One write, as inputs are read on several threads.
  std::cerr << "cycleperiod: " + layout.source +
                   ": no time column: rows measured in file order; name it with --time-column\n";
}

// The line that says, on standard error once the run has succeeded, how
// many rows revised the bar before them, so that an hour repeated by a
// change of local time does not merge bars unseen; empty when none did.
std::string RevisionNote(const SymbolBook& book, const std::string& source) {
  const std::size_t count = book.revisions();
  if (count == 0) return {};
  return "cycleperiod: " + source + ": " + std::to_string(count) +
         (count == 1 ? " row has" : " rows have") +
         " the time stamp of the row before and revised its bar (the first on line " +
         std::to_string(book.firstRevision()) + ")\n";
}

// One input whose window of rows is drawn and written (--last, --from,
// --to), measured over all of them: the whole table is held until the
// window is known.
void RunWindow(const FilePlan& plan, const Options& o, OutputSet& outputs, ByteSink& csv,
               ByteSink* chart, unsigned jobs, const std::function<bool()>& stop,
               std::string& note) {
  const std::string source = SourceName(plan.input);
  ReadOptions read = o.read;
  read.candles = chart != nullptr;  // only charts draw them
  const std::unique_ptr<BlockReader> reader = OpenInput(plan.input, read, o.series, false, jobs);
  SayIfUntimed(reader->layout(), read);
  TableSink rows(reader->layout(), o.series, o.read.newestFirst, chart != nullptr);
  SymbolBook book(
      reader->layout(), o.series, o.read.newestFirst, 1,
      [&rows](const std::string&) { return &rows; }, TrustBelow(o, chart != nullptr));
  const std::size_t rowsRead =
      MeasureInput(*reader, book, o, jobs, stop, [](BlockPipeline::Slot&, std::size_t) {});
  note = ShortNote(book, reader->layout(), rowsRead) + RevisionNote(book, source);
  const KeptTable shown = ShownRows(rows.Finish(), o.window, source);
  if (chart != nullptr) {
    const ChartOptions options =
        ChartOptionsFor("Dominant cycle of " + BaseName(source), o, shown.firstRow);
    chart->Write(RenderPlot(plan.format, ChartBarsOf(shown), options));
    outputs.Finish(*chart);
  }
  WriteCsv(csv, shown.table, shown.measurement);
  outputs.Finish(csv);
}

// Reads, measures and writes one input; `stop` tells that another input
// has failed, so that this one may end early. `note` receives what to say
// once the run has succeeded.
void RunFile(const FilePlan& plan, const Options& o, OutputSet& outputs, const FileSet& kept,
             unsigned jobs, const std::function<bool()>& stop, std::string& note) {
  ByteSink& csv = outputs.Add(plan.csv);
  ByteSink* chart = plan.chart.empty() ? nullptr : &outputs.Add(plan.chart);
  if (o.window.any()) return RunWindow(plan, o, outputs, csv, chart, jobs, stop, note);
  const std::string source = SourceName(plan.input);
  ReadOptions read = o.read;
  const bool charts = chart != nullptr || !plan.chartDir.empty();
  read.candles = charts;  // only charts draw them
  const std::unique_ptr<BlockReader> input = OpenInput(plan.input, read, o.series, false, jobs);
  BlockReader& reader = *input;
  const InputLayout& layout = reader.layout();
  SayIfUntimed(layout, read);
  SymbolCharts symbols;
  const auto chartFor = [&](const std::string& name) -> RowSink* {
    symbols.names.push_back(name);
    return &symbols.charts.emplace_back(plan.format, layout, o.series, o.read.newestFirst, o.width);
  };
  SymbolBook book(layout, o.series, o.read.newestFirst, jobs,
                  charts ? SymbolBook::SinkFor(chartFor) : nullptr, TrustBelow(o, charts));
  reader.LookUpSymbols(book.index(), book.shards());

  csv.Write(OutputHeader(layout, o.series));
  std::vector<std::string> texts;  // the rows' room, for every block
  const std::size_t rowsRead =
      MeasureInput(reader, book, o, jobs, stop, [&](BlockPipeline::Slot& slot, std::size_t) {
        WriteRows(csv, layout, slot.block, slot.values, jobs, texts);
      });
  note = ShortNote(book, layout, rowsRead) + RevisionNote(book, source);
  if (chart != nullptr) {
    chart->Write(
        symbols.charts.front().Render(ChartOptionsFor("Dominant cycle of " + BaseName(source), o)));
    outputs.Finish(*chart);
  }
  if (!plan.chartDir.empty()) DrawCharts(plan, o, symbols, outputs, kept, jobs);
  outputs.Finish(csv);
}

// Every input on its own, several at a time; every output or none.
int RunFiles(const Options& o, const std::vector<FilePlan>& plans) {
  const unsigned jobs = o.jobs > 0 ? o.jobs : AllCores();
  const auto outer = static_cast<unsigned>(std::min<std::size_t>(plans.size(), jobs));
  const unsigned inner = std::max(1U, jobs / outer);
  std::atomic<std::size_t> failed{std::numeric_limits<std::size_t>::max()};
  std::vector<std::string> notes(plans.size());
  // What each input's charts per symbol must not overwrite.
  FileSet kept;
  for (const FilePlan& plan : plans) {
    if (plan.input != "-") kept.Add(plan.input, "an input file");
    kept.Add(plan.csv, "a CSV output");
    if (!plan.chart.empty()) kept.Add(plan.chart, "a chart");
  }
  try {
    OutputSet outputs;
    for (const std::string& dir : {o.outDir, o.plotDir}) {
      if (!dir.empty()) outputs.MakeFolder(dir);
    }
    // The files' reading, measuring and writing take the cores; one input
    // alone is run on this thread, holding none while it waits for them.
    LimitCores(jobs);
    const auto run = [&](std::size_t i) {
      try {
        RunFile(
            plans[i], o, outputs, kept, inner, [&] { return failed.load() < i; }, notes[i]);
      } catch (...) {
        // The first input by order to fail is the one reported.
        std::size_t seen = failed.load();
        while (i < seen && !failed.compare_exchange_weak(seen, i)) {
        }
        throw;
      }
    };
    if (outer > 1) {
      RunJobs(plans.size(), outer, run);
    } else {
      for (std::size_t i = 0; i < plans.size(); ++i) run(i);
    }
    outputs.Commit();
    for (const std::string& note : notes) std::cerr << note;
  } catch (const Clash& e) {
    return UsageError(e.what());
  } catch (const std::exception& e) {
    std::cerr << "cycleperiod: " << e.what() << "\n";
    return ExitData;
  }
  return 0;
}

// A row as messages quote it: without its line end, and not too long.
std::string RowText(std::string text) {
  if (!text.empty() && text.back() == '\n') text.pop_back();
  if (text.size() > 200) text = text.substr(0, 197) + "...";
  return "'" + text + "'";
}

// Checks that the output's last row, row N, is the input's: its time and
// prices are those of `block`'s row k.
void CheckLastHeld(const LiveOutput::Held& held, const std::string& output,
                   const InputLayout& layout, const RowBlock& block, std::size_t k,
                   const std::string& source) {
  for (const RowPiece& piece : block.pieces) {
    if (k >= piece.rows.size()) {
      k -= piece.rows.size();
      continue;
    }
    const BarRow& row = piece.rows[k];
    const std::string bar = BarFields(layout, piece, row);
    const std::string& last = held.lastRow;
    if (last.compare(0, bar.size(), bar) != 0 ||
        (last[bar.size()] != ',' && last[bar.size()] != '\n')) {
      throw DataError(output + " row " + std::to_string(held.rows) + " " + RowText(last) +
                      " is not " + source + " row " + std::to_string(held.rows) + " " +
                      RowText(bar) + " (line " + std::to_string(piece.line(row)) +
                      "): the output was written from other rows (write to a new file to "
                      "start over)");
    }
    return;
  }
}

// One input, its rows measured and written as they arrive. An output file
// that holds rows already goes on from them: its N rows stand for the
// input's first N, which are measured again and not written.
int RunFollow(const Options& o, const FilePlan& plan) {
  // A run refused before its first row removes the file it created (its
  // header alone).
  const bool created = plan.csv != "-" && !std::filesystem::exists(plan.csv);
  bool wrote = false;
  const auto refused = [&] {
    if (created && !wrote) std::filesystem::remove(plan.csv);
  };
  try {
    InstallSignalCleanup();
    const std::string source = SourceName(plan.input);
    ReadOptions read = o.read;
    read.candles = false;
    LiveOutput csv(plan.csv);
    const LiveOutput::Held& held = csv.held();
    const std::string output = "'" + OutputName(plan.csv) + "'";
    const auto restart = [&](std::size_t rows) {
      return DataError(output + " holds " + std::to_string(held.rows) + " rows, but " + source +
                       " has only " + std::to_string(rows) +
                       ": it no longer holds the rows they were written from (write to a new "
                       "file to start over)");
    };
    std::size_t rows = 0;
    FollowEvents events;
    events.caughtUp = [&] {
      if (rows < held.rows) throw restart(rows);
    };
    events.restarted = [&source](const std::string& what) {
      std::cerr << "cycleperiod: " << source << ": " << what << "\n";
    };
    const std::unique_ptr<BlockReader> input =
        OpenInput(plan.input, read, o.series, true, 1, events);
    BlockReader& reader = *input;
    const InputLayout& layout = reader.layout();
    SayIfUntimed(layout, read);
    const std::string header = OutputHeader(layout, o.series);
    if (!held.header.empty() && held.header != header) {
      return UsageError(output + " has the columns " + RowText(held.header) +
                        ", but this run writes " + RowText(header) +
                        ": follow with the options that wrote it, or write to a new file");
    }
    if (held.unfinished > 0) {
      std::cerr << "cycleperiod: " << output << " ends in an unfinished row (" << held.unfinished
                << " bytes), cut off before the next row is written\n";
    }
    if (held.header.empty()) csv.Write(header);
    SymbolBook book(layout, o.series, false, 1, nullptr, TrustBelow(o, false));
    book.Follow();
    BlockPipeline pipeline(BlockPipeline::Shape::OneByOne, false);
    std::vector<std::string> texts;  // the rows' room, for every block
    const auto write = [&](BlockPipeline::Slot& slot, std::size_t first) {
      const RowBlock& block = slot.block;
      // Rows the output holds already are measured, not written.
      const std::size_t from = first < held.rows ? std::min(block.size(), held.rows - first) : 0;
      if (from > 0 && first + from == held.rows)
        CheckLastHeld(held, output, layout, block, from - 1, source);
      rows = first + block.size();
      wrote = true;
      WriteRows(csv, layout, block, slot.values, 1, texts, from);
    };
    pipeline.Run([&](RowBlock& block) { return reader.Next(block); },
                 [&](BlockPipeline::Slot& slot) { book.Measure(slot.block, slot.values); }, write);
    if (rows < held.rows) throw restart(rows);
    if (rows == 0) throw DataError(source + ": no price bars after the header row");
  } catch (const Clash& e) {
    refused();
    return UsageError(e.what());
  } catch (const std::exception& e) {
    refused();
    std::cerr << "cycleperiod: " << e.what() << "\n";
    return ExitData;
  }
  return 0;
}

}  // namespace

int Run(const Options& options) {
  std::vector<FilePlan> plans;
  if (const std::optional<int> status = PlanFiles(options, plans)) return *status;
  // A missing renderer is told before any input is read.
  for (const FilePlan& plan : plans) {
    if (plan.format != PlotFormat::Png || (plan.chart.empty() && plan.chartDir.empty())) continue;
    try {
      LoadPngRenderer();
    } catch (const std::runtime_error& e) {
      std::cerr << "cycleperiod: " << e.what() << "\n";
      return ExitData;
    }
    break;
  }
  return options.follow ? RunFollow(options, plans[0]) : RunFiles(options, plans);
}

}  // namespace cycleperiod::cli

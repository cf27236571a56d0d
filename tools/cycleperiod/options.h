// The command line: what to read, measure, write and draw.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "draw/chart_model.h"
#include "draw/walk_shares.h"
#include "measure/row_window.h"
#include "measure/series.h"
#include "read/price_table.h"

namespace cycleperiod::cli {

constexpr int ExitData = 1;   // bad data, or an output that cannot be written
constexpr int ExitUsage = 2;  // bad options

struct Options {
  std::vector<std::string> inputs;  // "-" for standard input (also when none is named)
  bool sample = false;              // --sample: the bundled sample is the input
  std::vector<const SeriesInfo*> series;
  std::string outFile;  // empty for standard output
  std::string plotFile;
  WindowOptions window;
  double width = DefaultChartWidth, height = 0;       // of the chart, in pixels; height 0: natural
  std::optional<double> trustBelow = TrustDefaultDb;  // dB; none: no trust shading
  std::string priceScale = "linear";                  // of the chart: linear or log
  std::string outDir;                                 // one CSV per input, named as the input
  std::string plotDir;                                // one chart per input (per symbol with --by)
  std::string plotDirFormat = "svg";                  // of the charts in plotDir: svg, png or html
  bool follow = false;                                // measure the rows as they arrive
  unsigned jobs = 0;                                  // threads; 0: all cores
  ReadOptions read;                                   // read.columns.symbol: --by
};

// Reports a usage error on standard error, with a pointer to --help;
// returns ExitUsage.
int UsageError(const std::string& message);

// Parses the arguments into `options`. Returns the exit status when the run
// ends here: after --help or --version, or on a usage error (reported on
// standard error).
std::optional<int> ParseOptions(int argc, char** argv, Options& options);

// The rules between options, each in this one place: options that do not
// go together are a usage error (reported; its exit status returned).
std::optional<int> CheckOptions(const Options& options);

}  // namespace cycleperiod::cli

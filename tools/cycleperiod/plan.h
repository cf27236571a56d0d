// The run the options ask for, checked before anything is read: each
// input's outputs named; outputs that would overwrite each other or an
// input refused as usage errors (options that do not go together are
// CheckOptions').
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "draw/plot.h"
#include "options.h"

namespace cycleperiod::cli {

// What one input's run writes where.
struct FilePlan {
  std::string input;
  std::string csv;                      // "-" for standard output
  std::string chart;                    // one chart, or none
  std::string chartDir;                 // with --by: one chart per symbol in this folder
  PlotFormat format = PlotFormat::Svg;  // of the charts
  std::string extension;                // of the charts in chartDir
};

// Plans each input's outputs into `plans`; returns the exit status when the run ends here (a usage
// error, reported on standard error).
std::optional<int> PlanFiles(const Options& o, std::vector<FilePlan>& plans);

// The last part of a path.
std::string BaseName(const std::string& path);

}  // namespace cycleperiod::cli

/*
 * Turns the parsed options into one FilePlan per input, naming where its CSV and charts go. It
 * then refuses, as usage errors, plans whose outputs would overwrite each other, an input file, or
 * a regular file redirected into standard input. With one input the CSV, chart and input are
 * compared with SameFile, and then the chart format is taken from the --plot name. With several
 * inputs each output is keyed by its normalized absolute path and checked against the inputs'
 * device and inode pairs.
 */
#include "plan.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <set>
#include <utility>

#include "write/output_set.h"

namespace cycleperiod::cli {

namespace fs = std::filesystem;

std::string BaseName(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

namespace {

// The base name without its last extension.
std::string Stem(const std::string& path) {
  const std::string base = BaseName(path);
  const std::size_t dot = base.find_last_of('.');
  // A dot at position 0 keeps a name like ".prices" whole rather than giving an empty stem;
  // "data.tar.gz" gives "data.tar".
  return dot == std::string::npos || dot == 0 ? base : base.substr(0, dot);
}

// The output that standard input is (a file redirected in), if any:
// reading it while it is replaced would lose its rows.
const std::string* StandardInputAmong(const std::vector<FilePlan>& plans) {
  struct stat input {};
  // Only a regular file behind standard input can be overwritten; device and inode match any path
  // that names that same file.
  if (fstat(STDIN_FILENO, &input) != 0 || !S_ISREG(input.st_mode)) return nullptr;
  for (const FilePlan& plan : plans) {
    if (plan.input != "-") continue;
    for (const std::string* output : {&plan.csv, &plan.chart}) {
      struct stat status {};
      if (!output->empty() && *output != "-" && stat(output->c_str(), &status) == 0 &&
          status.st_dev == input.st_dev && status.st_ino == input.st_ino)
        return output;
    }
  }
  return nullptr;
}

}  // namespace

std::optional<int> PlanFiles(const Options& o, std::vector<FilePlan>& plans) {
  const bool several = o.inputs.size() > 1;
  const bool bySymbol = !o.read.columns.symbol.empty();
  for (const std::string& input : o.inputs) {
    FilePlan plan{input,           o.outFile.empty() ? "-" : o.outFile,
                  o.plotFile,      "",
                  PlotFormat::Svg, o.plotDirFormat};
    if (!o.plotDir.empty()) plan.format = *PlotFormatFor("." + o.plotDirFormat);
    if (!o.outDir.empty() || !o.plotDir.empty()) {
      if (input == "-") return UsageError("standard input has no name for --out-dir or --plot-dir");
    }
    if (!o.outDir.empty()) plan.csv = (fs::path(o.outDir) / BaseName(input)).string();
    if (!o.plotDir.empty()) {
      const std::string chart = Stem(input) + "." + o.plotDirFormat;
      // With --by, charts go one per symbol into a folder: a single input writes straight into
      // plotDir, and several inputs each get a subfolder named by the input's stem.
      if (!bySymbol)
        plan.chart = (fs::path(o.plotDir) / chart).string();
      else
        plan.chartDir = several ? (fs::path(o.plotDir) / Stem(input)).string() : o.plotDir;
    }
    plans.push_back(plan);
  }

  if (const std::string* output = StandardInputAmong(plans))
    return UsageError("'" + *output + "' is standard input; it would be overwritten");
  // Outputs that would overwrite each other or an input.
  if (!several) {
    // Only one plan, so the outputs are compared pairwise with SameFile rather than through path
    // keys.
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
  // Inputs that cannot be stat'ed, such as "-", are left out of this set.
  std::set<std::pair<dev_t, ino_t>> inputs;
  for (const std::string& input : o.inputs) {
    struct stat status {};
    if (stat(input.c_str(), &status) == 0) inputs.insert({status.st_dev, status.st_ino});
  }
  std::map<std::string, const std::string*> written;  // output, by its input
  for (const FilePlan& plan : plans) {
    for (const std::string* output : {&plan.csv, &plan.chart, &plan.chartDir}) {
      if (output->empty()) continue;
      // Normalized so that "out/a.csv" and "out/../out/a.csv" collide; chartDir shares the map, so
      // a folder that equals another plan's file is refused too.
      const std::string key = fs::absolute(*output).lexically_normal().string();
      const auto [at, added] = written.emplace(key, &plan.input);
      if (!added) {
        return UsageError("'" + *at->second + "' and '" + plan.input +
                          "' would both be written to '" + *output + "'");
      }
      struct stat status {};
      // chartDir is a folder of charts, not a file that replaces an input, so it is not compared
      // with the inputs.
      if (output != &plan.chartDir && stat(output->c_str(), &status) == 0 &&
          inputs.count({status.st_dev, status.st_ino}) > 0)
        return UsageError("'" + *output + "' is an input file; it would be overwritten");
    }
  }
  return std::nullopt;
}

}  // namespace cycleperiod::cli

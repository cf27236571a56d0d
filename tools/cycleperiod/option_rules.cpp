/*
 * Checks the rules that hold between options once each has been parsed and applied on its own. It
 * returns the usage exit status for the first conflict found, after UsageError prints it, or
 * nothing when the options fit together. Column names are compared folded, as the reader compares
 * them.
 */
#include <cctype>

#include "options.h"

namespace cycleperiod::cli {
namespace {

// A column name as the reader compares it: without case and spaces.
std::string Folded(const std::string& name) {
  std::string out;
  for (const char c : name) {
    // Each byte goes through unsigned char, because a negative char passed to isspace or tolower
    // is undefined; so "High Price" and "highprice" fold alike.
    if (!std::isspace(static_cast<unsigned char>(c)))
      out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return out;
}

}  // namespace

std::optional<int> CheckOptions(const Options& o) {
  const bool several = o.inputs.size() > 1;
  const bool bySymbol = !o.read.columns.symbol.empty();
  if (o.sample && !o.inputs.empty())
    return UsageError("--sample reads the bundled sample: give it without a FILE");
  // This is checked only when a high column is named, since two names left empty fold equal and
  // mean that both are found by their usual names.
  if (!o.read.columns.high.empty() && Folded(o.read.columns.high) == Folded(o.read.columns.low))
    return UsageError("--high-column and --low-column name the same column '" +
                      o.read.columns.high + "'");
  const std::vector<std::string>& names = o.read.columns.names;
  // Each name is compared with those before it, so the error names the later of the two; a name
  // made only of spaces folds to empty and is refused first.
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (Folded(names[i]).empty())
      return UsageError("--columns: name " + std::to_string(i + 1) + " is empty");
    for (std::size_t j = 0; j < i; ++j) {
      if (Folded(names[j]) == Folded(names[i]))
        return UsageError("--columns names '" + names[i] + "' twice");
    }
  }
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
  return std::nullopt;
}

}  // namespace cycleperiod::cli

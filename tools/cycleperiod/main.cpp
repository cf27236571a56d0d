// cycleperiod: reads price bars from CSV, measures their cycle with the
// library, and writes the series as CSV and, if asked, as a chart (SVG, PNG
// or an interactive page).
// Each role lives in its own folder; run.cpp wires them together.
#include <iostream>
#include <string>

#include "options.h"
#include "read/bundled_sample.h"
#include "run.h"

#ifndef CYCLEPERIOD_SAMPLE
#define CYCLEPERIOD_SAMPLE ""
#endif

int main(int argc, char** argv) {
  using namespace cycleperiod::cli;
  try {
    Options options;
    if (const std::optional<int> status = ParseOptions(argc, argv, options)) return *status;
    if (options.sample) options.inputs.push_back(BundledSamplePath(CYCLEPERIOD_SAMPLE));
    return Run(options);
  } catch (const std::exception& e) {
    std::cerr << "cycleperiod: " << e.what() << "\n";
    return 1;
  }
}

// One run of the host: the inputs read, measured and written (and drawn),
// each on its own, files and symbols across the cores; or one input
// followed as its rows arrive.
#pragma once

#include "options.h"

namespace cycleperiod::cli {

// Runs what the options ask for, reporting on standard error; returns the
// exit status.
int Run(const Options& options);

}  // namespace cycleperiod::cli

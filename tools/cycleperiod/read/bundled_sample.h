// The bundled sample, found relative to the host's own executable, so that
// the build tree and any installed tree (moved or not) each use their own.
#pragma once

#include <string>

namespace cycleperiod::cli {

// `relative` resolved against the folder of the running executable; just
// `relative` when that folder cannot be known.
std::string BundledSamplePath(const std::string& relative);

}  // namespace cycleperiod::cli

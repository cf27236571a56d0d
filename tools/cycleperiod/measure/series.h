// The series a user can ask for, by name, with the selector of each.
#pragma once

#include <cstdint>
#include <string>

#include "cycleperiod.h"

namespace cycleperiod::cli {

struct SeriesInfo {
  const char* name;   // on the command line and in the CSV header
  int32_t selector;   // the CycleOutput code
  const char* title;  // in the chart
};

inline constexpr SeriesInfo AllSeries[] = {
    {"smooth-period", SmoothPeriod, "Smoothed cycle period (bars)"},
    {"in-phase", InPhase, "In-phase component"},
    {"quadrature", Quadrature, "Quadrature component"},
    {"snr", Snr, "Signal-to-noise (dB)"},
    {"inst-period", InstPeriod, "Instantaneous cycle period (bars)"},
    {"delta-phase", DeltaPhase, "Phase change (degrees per bar)"},
    {"phase", Phase, "Phase (degrees)"},
    {"phase-ratio", PhaseRatio, "Phase ratio"},
    {"abs-phase-ratio", AbsPhaseRatio, "Absolute phase ratio"},
    {"phase-angle", PhaseAngle, "Phase angle (radians)"},
};

// The series of that name, in any case; null when there is none.
const SeriesInfo* FindSeries(const std::string& name);

}  // namespace cycleperiod::cli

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

// A series' title in the chart; every CycleOutput has one (-Wswitch checks).
constexpr const char* SeriesTitle(CycleOutput output) {
  switch (output) {
    case SmoothPeriod:
      return "Smoothed cycle period (bars)";
    case InPhase:
      return "In-phase component";
    case Quadrature:
      return "Quadrature component";
    case Snr:
      return "Signal-to-noise (dB)";
    case InstPeriod:
      return "Instantaneous cycle period (bars)";
    case DeltaPhase:
      return "Phase change (degrees per bar)";
    case Phase:
      return "Phase (degrees)";
    case PhaseRatio:
      return "Phase ratio";
    case AbsPhaseRatio:
      return "Absolute phase ratio";
    case PhaseAngle:
      return "Phase angle (radians)";
  }
  return "";
}

// The trusted series (1 where the cycle is to be trusted, 0 where not),
// asked for by name, never one of AllSeries: the stream library's trust
// rule, not a CycleOutput. Its code follows theirs.
inline constexpr int32_t TrustedSelector = PhaseAngle + 1;
inline constexpr SeriesInfo TrustedSeries = {"trusted", TrustedSelector, "Trusted"};

// A series' value among a bar's ten values and its trusted value.
inline float ValueOf(const float* values, float trusted, int32_t selector) {
  return selector == TrustedSelector ? trusted : values[selector - 1];
}

}  // namespace cycleperiod::cli

// AllSeries: the names and codes, written from the public header by
// scripts/public_tables.py.
#include "measure/series_table.h"

namespace cycleperiod::cli {

// The series of that name, in any case; null when there is none.
const SeriesInfo* FindSeries(const std::string& name);

}  // namespace cycleperiod::cli

// The ten series as the library gives them: most are a bar state's own
// series, and the three phase ratios are formed from the components of bars
// l-1 and l when a bar's value is asked for.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <iterator>

#include "analysis/arctangent.h"
#include "analysis/bar_series.h"
#include "analysis/measurement.h"

namespace cycleperiod {

// A set of stages, one bit each.
using StageSet = uint32_t;
constexpr StageSet StageBit(Stage stage) { return StageSet{1} << static_cast<unsigned>(stage); }
constexpr StageSet Needs(std::initializer_list<Stage> stages) {
  StageSet set = 0;
  for (Stage stage : stages) set |= StageBit(stage);
  return set;
}
constexpr bool Runs(StageSet set, Stage stage) { return (set & StageBit(stage)) != 0; }

// The stages each output needs, by selector from 1: those that write the
// series its value reads, and those that these read from. A call runs only
// the stages its output needs (the others' series are never read).
inline constexpr StageSet OutputStages[] = {
    Needs({Stage::Components, Stage::Phase, Stage::Period}),  // 1 SmoothPeriod
    Needs({Stage::Components}),                               // 2 InPhase
    Needs({Stage::Components}),                               // 3 Quadrature
    Needs({Stage::Components, Stage::SignalToNoise}),         // 4 Snr
    Needs({Stage::Components, Stage::Phase, Stage::Period}),  // 5 InstPeriod
    Needs({Stage::Components, Stage::Phase, Stage::Period}),  // 6 DeltaPhase
    Needs({Stage::Components, Stage::Phase}),                 // 7 Phase
    Needs({Stage::Components}),                               // 8 PhaseRatio
    Needs({Stage::Components}),                               // 9 AbsPhaseRatio
    Needs({Stage::Components}),                               // 10 PhaseAngle
};
inline constexpr int32_t OutputCount = PhaseAngle - SmoothPeriod + 1;
static_assert(std::size(OutputStages) == OutputCount, "one row for each output");

// Whether `selector` picks one of the outputs.
constexpr bool IsOutput(int32_t selector) {
  return selector >= SmoothPeriod && selector <= PhaseAngle;
}

// The stages a call with `selector` runs: none for a code that picks no
// output.
constexpr StageSet StagesFor(int32_t selector) {
  return IsOutput(selector) ? OutputStages[selector - SmoothPeriod] : StageSet{0};
}

// The stages that give every output at once, as a stream does.
constexpr StageSet AllOutputStages() {
  StageSet set = 0;
  for (StageSet stages : OutputStages) set |= stages;
  return set;
}

// The phase ratio of bar l: the two-bar sums of the components, divided
// untested (a zero denominator gives an infinity or NaN, as IEEE has it).
template <class Bars>
inline double PhaseRatioAt(int32_t l, const Bars& w) {
  const double numerator = Earlier<Series::Quadrature, 1>(w, l) + w.Quadrature[l];
  const double denominator = Earlier<Series::InPhase, 1>(w, l) + w.InPhase[l];
  return numerator / denominator;
}

// The value of selector S at bar l, from the stages that S needs.
template <int32_t S, class Bars>
inline double OutputAt(int32_t l, const Bars& w) {
  if constexpr (S == SmoothPeriod) {
    return w.SmoothPeriod[l];
  } else if constexpr (S == InPhase) {
    return w.InPhase[l];
  } else if constexpr (S == Quadrature) {
    return w.Quadrature[l];
  } else if constexpr (S == Snr) {
    return w.Snr[l];
  } else if constexpr (S == InstPeriod) {
    return w.InstPeriod[l];
  } else if constexpr (S == DeltaPhase) {
    return w.DeltaPhase[l];
  } else if constexpr (S == Phase) {
    return w.Phase[l];
  } else if constexpr (S == PhaseRatio) {
    return PhaseRatioAt(l, w);
  } else if constexpr (S == AbsPhaseRatio) {
    return std::fabs(PhaseRatioAt(l, w));
  } else {
    static_assert(S == PhaseAngle, "no series for this selector");
    return ArctangentOfNonNegative(std::fabs(PhaseRatioAt(l, w)));
  }
}

// A value as it is written out: rounded to single precision, and every NaN
// as the one quiet NaN of positive sign. Where two NaNs meet in a sum, IEEE
// passes on either, and which one depends on the order a compiler gives the
// operands; written this way, every path and platform gives the same bits.
// The choice is made on the bits, after the rounding, so that the loops that
// write a block of values stay free of branches.
inline float Narrow(double value) {
  const float rounded = static_cast<float>(value);
  std::uint32_t bits;
  std::memcpy(&bits, &rounded, sizeof bits);
  constexpr std::uint32_t infinity = 0x7F800000, quietNaN = 0x7FC00000;
  bits = (bits & 0x7FFFFFFF) > infinity ? quietNaN : bits;
  float written;
  std::memcpy(&written, &bits, sizeof written);
  return written;
}

// The value of selector S at bar l as it is written out.
template <int32_t S, class Bars>
inline float OutputValueAt(int32_t l, const Bars& w) {
  return Narrow(OutputAt<S>(l, w));
}

}  // namespace cycleperiod

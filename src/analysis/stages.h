// The stages of one bar, run in their order: each reads only series written
// by itself, by the stages before it, or on earlier bars.
#pragma once

#include <cstdint>

#include "analysis/components.h"
#include "analysis/outputs.h"
#include "analysis/phase_period.h"
#include "analysis/signal_to_noise.h"

namespace cycleperiod {

// Runs the stages of the set `Stages` on bar l; 7 <= l.
template <StageSet Stages, class Bars>
inline void MeasureBar(int32_t l, float high, float low, Bars& w) {
  if constexpr (Runs(Stages, Stage::Components)) UpdateComponents(l, high, low, w);
  if constexpr (Runs(Stages, Stage::SignalToNoise)) UpdateSignalToNoise(l, high, low, w);
  if constexpr (Runs(Stages, Stage::Phase)) UpdatePhase(l, w);
  if constexpr (Runs(Stages, Stage::Period)) UpdatePeriod(l, w);
}

}  // namespace cycleperiod

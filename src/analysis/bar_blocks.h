// The stages over a block of bars, as the batch call runs them: one of the
// two ways the stages are put together (the other, a stream's bar at a
// time, is in all_outputs.h).
//
// Why blocks: within a block the bars are taken stage by stage (the
// components, then the signal-to-noise measure or the phase, then the
// period), so that each stage's loop is small and the processor overlaps
// its bars, and the phase and the measure's logarithm run four bars at once
// in AVX2 lanes. The values are those of a bar-by-bar pass, since each
// stage reads only its own earlier bars and bars of stages already done.
#pragma once

#include <cstdint>

#include "analysis/components.h"
#include "analysis/outputs.h"
#include "analysis/phase_over_bars.h"
#include "analysis/phase_period.h"
#include "analysis/signal_to_noise.h"

namespace cycleperiod {

// The block kernels of the stages that `Stages` runs, the fastest on this
// processor (null for the others).
struct BlockKernels {
  SignalToNoiseBarsKernel signalToNoise = nullptr;
  PhaseKernels phase{};
};
inline BlockKernels FastestBlockKernels(StageSet stages) {
  BlockKernels k;
  if (Runs(stages, Stage::SignalToNoise)) k.signalToNoise = FastestSignalToNoiseOverBars();
  if (Runs(stages, Stage::Phase) || Runs(stages, Stage::Period)) k.phase = FastestPhaseKernels();
  return k;
}

// Runs the stages of `Stages` on bars begin to end - 1 of a bar state of
// whole series (bar l at index l of each, as high[l] and low[l]); 7 <= begin.
// Every bar's prices are read (by the components) before any stage writes,
// so a caller may write over the prices of bars already measured.
template <StageSet Stages, class Bars>
inline void MeasureBlock(int32_t begin, int32_t end, const float* high, const float* low, Bars& w,
                         const BlockKernels& k) {
  if constexpr (Runs(Stages, Stage::Components)) {
    UpdateComponentsOverBars(begin, end, high, low, w);
  }
  if constexpr (Runs(Stages, Stage::SignalToNoise)) {
    k.signalToNoise(begin, end, high, low, w.InPhase, w.Quadrature, w.RangeAvg, w.PowerAvg, w.Snr);
  }
  if constexpr (Runs(Stages, Stage::Phase)) {
    k.phase.phase(begin, end, w.InPhase, w.Quadrature, w.Phase);
  }
  if constexpr (Runs(Stages, Stage::Period)) {
    k.phase.change(begin, end, w.Phase, w.DeltaPhase);
    UpdatePeriodOverBars(begin, end, w);
  }
}

}  // namespace cycleperiod

// The batch call: obtains the work set, marks the warm-up bars, runs the bar
// steps for the selector over every bar and writes the selected series.
#include <cstdint>

#include "analysis/bar_series.h"
#include "analysis/components.h"
#include "analysis/measurement.h"
#include "analysis/outputs.h"
#include "analysis/phase_period.h"
#include "analysis/signal_to_noise.h"
#include "cycleperiod.h"
#include "entry/work_set.h"

namespace cycleperiod {
namespace {

// The mark of a bar without a value: 3.4e38f, bit pattern 0x7F7FC99E.
constexpr float NoValue = CYCLEPERIOD_NO_VALUE;

// Selector codes that pick no series. Their calls still run the stages that
// the codes' ranges imply, but write nothing past the warm-up.
constexpr int32_t NoOutputBelowPhase = 0;  // 0 and below: components only
constexpr int32_t NoOutputWithPhase = 11;  // above 10: components and phase

// Bars per block of the bar loop.
constexpr int32_t BlockBars = 512;

// The bar loop for selector S, bars 7 to count - 1. The bars are taken in
// blocks and, within a block, stage by stage: each stage reads only its own
// earlier bars and bars that the stages before it have finished, so the
// values are those of a bar-by-bar pass, while each stage's loop is small
// enough for the processor to overlap its bars. Within a block every bar's
// prices are read (by the components) before any result is written, so
// `result` may be one of the price arrays.
template <int32_t S>
void RunBars(const float* high, const float* low, int32_t count, float* result, WorkSet& w) {
  constexpr bool runsPhase = S == SmoothPeriod || S >= InstPeriod;
  constexpr bool writes = S >= SmoothPeriod && S <= PhaseAngle;
  for (int32_t begin = WarmUpBars, end; begin < count; begin = end) {
    end = count - begin > BlockBars ? begin + BlockBars : count;
    for (int32_t l = begin; l < end; ++l) UpdateComponents(l, high[l], low[l], w);
    if constexpr (S == Snr) {
      for (int32_t l = begin; l < end; ++l) UpdateSignalToNoise(l, high[l], low[l], w);
    }
    if constexpr (runsPhase) {
      for (int32_t l = begin; l < end; ++l) UpdatePhase(l, w);
      for (int32_t l = begin; l < end; ++l) UpdatePeriod(l, w);
    }
    if constexpr (writes) {
      for (int32_t l = begin; l < end; ++l) result[l] = OutputValueAt<S>(l, w);
    }
  }
}

// The bar loops of selectors 1 to 10, in code order.
using BarLoop = void (*)(const float*, const float*, int32_t, float*, WorkSet&);
constexpr BarLoop SelectedBarLoops[] = {
    RunBars<SmoothPeriod>,  RunBars<InPhase>,    RunBars<Quadrature>, RunBars<Snr>,
    RunBars<InstPeriod>,    RunBars<DeltaPhase>, RunBars<Phase>,      RunBars<PhaseRatio>,
    RunBars<AbsPhaseRatio>, RunBars<PhaseAngle>};

void RunSelected(const float* high, const float* low, int32_t selector, int32_t count,
                 float* result, WorkSet& w) {
  if (selector >= SmoothPeriod && selector <= PhaseAngle) {
    return SelectedBarLoops[selector - SmoothPeriod](high, low, count, result, w);
  }
  if (selector > PhaseAngle) return RunBars<NoOutputWithPhase>(high, low, count, result, w);
  return RunBars<NoOutputBelowPhase>(high, low, count, result, w);
}

// Marks bars 0 to 6 of `result` and starts every series (the period search
// starts fresh with the work set). Each bar's prices are read before its
// mark is written.
void WarmUp(const float* high, const float* low, float* result, WorkSet& w) {
  for (int32_t j = 0; j < WarmUpBars; ++j) {
    WarmUpBar(j, high[j], low[j], w);
    result[j] = NoValue;
  }
}

}  // namespace

void RunCyclePeriod(const float* high, const float* low, int32_t selector, int32_t count,
                    float* result, const WorkMemory& memory) noexcept {
  if (count <= 0 || high == nullptr || low == nullptr || result == nullptr) return;

  // Fewer bars than the warm-up: every bar is a warm-up bar, and nothing
  // is computed, so no work memory is needed.
  if (count < WarmUpBars) {
    for (int32_t j = 0; j < count; ++j) result[j] = NoValue;
    return;
  }

  WorkSet w;
  if (!ObtainWorkSet(w, count, memory)) return;

  WarmUp(high, low, result, w);
  RunSelected(high, low, selector, count, result, w);
  ReleaseWorkSet(w, memory);
}

}  // namespace cycleperiod

// The batch call: obtains the work set, marks the warm-up bars, runs the bar
// steps for the selector over every bar and writes the selected series.
#include <array>
#include <cstdint>
#include <utility>

#include "analysis/bar_blocks.h"
#include "analysis/bar_series.h"
#include "analysis/measurement.h"
#include "analysis/outputs.h"
#include "cycleperiod.h"
#include "entry/work_set.h"

namespace cycleperiod {
namespace {

// The mark of a bar without a value: 3.4e38f, bit pattern 0x7F7FC99E.
constexpr float NoValue = CYCLEPERIOD_NO_VALUE;

// Bars per block of the bar loop.
constexpr int32_t BlockBars = 512;

// The bar loop for output S, bars 7 to count - 1, running only the stages
// that S needs, in blocks (bar_blocks.h). Within a block every bar's prices
// are read before any result is written, so `result` may be one of the
// price arrays.
template <int32_t S>
void RunBars(const float* high, const float* low, int32_t count, float* result, WorkSet& w) {
  constexpr StageSet stages = StagesFor(S);
  static_assert(Runs(stages, Stage::Components), "every output reads the components");
  const BlockKernels kernels = FastestBlockKernels(stages);
  for (int32_t begin = WarmUpBars, end; begin < count; begin = end) {
    end = count - begin > BlockBars ? begin + BlockBars : count;
    MeasureBlock<stages>(begin, end, high, low, w, kernels);
    for (int32_t l = begin; l < end; ++l) result[l] = OutputValueAt<S>(l, w);
  }
}

// The bar loops of outputs 1 to 10, in code order.
using BarLoop = void (*)(const float*, const float*, int32_t, float*, WorkSet&);
template <int32_t... S>
constexpr auto BarLoops(std::integer_sequence<int32_t, S...>) {
  return std::array<BarLoop, sizeof...(S)>{RunBars<S + SmoothPeriod>...};
}
constexpr auto OutputBarLoops = BarLoops(std::make_integer_sequence<int32_t, OutputCount>{});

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
                    float* result, const WorkMemory& memory, void* buffer) noexcept {
  if (count <= 0 || high == nullptr || low == nullptr || result == nullptr) return;

  // Fewer bars than the warm-up: every bar is a warm-up bar, and nothing
  // is computed, so no work memory is needed.
  if (count < WarmUpBars) {
    for (int32_t j = 0; j < count; ++j) result[j] = NoValue;
    return;
  }

  WorkSet w;
  if (buffer != nullptr) {
    PlaceWorkSet(w, count, buffer);
  } else if (!ObtainWorkSet(w, count, memory)) {
    return;
  }

  // A code that picks no output still obtains and releases the work set and
  // marks the warm-up bars, as every call does; no stage runs past them.
  WarmUp(high, low, result, w);
  if (IsOutput(selector))
    OutputBarLoops[static_cast<std::size_t>(selector - SmoothPeriod)](high, low, count, result, w);
  if (buffer == nullptr) ReleaseWorkSet(w, memory);
}

}  // namespace cycleperiod

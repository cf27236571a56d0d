// The exported entry point: obtains the work set, marks the warm-up bars,
// runs the bar steps for the selector and writes the selected series.
#include <cmath>
#include <cstdint>

#include "analysis/arctangent.h"
#include "analysis/components.h"
#include "analysis/phase_period.h"
#include "analysis/signal_to_noise.h"
#include "cycleperiod.h"
#include "entry/work_set.h"

namespace cycleperiod {
namespace {

// The phase ratio of bar l: the two-bar sums of the components, divided
// untested (a zero denominator gives an infinity or NaN, as IEEE has it).
inline double PhaseRatioAt(int32_t l, const WorkSet& w) {
  const double numerator = w.Quadrature[l - 1] + w.Quadrature[l];
  const double denominator = w.InPhase[l - 1] + w.InPhase[l];
  return numerator / denominator;
}

// The value that selector S writes for bar l.
template <int32_t S>
inline double OutputAt(int32_t l, const WorkSet& w) {
  if constexpr (S == SmoothPeriod) {
    return w.SmoothPeriod[l];
  } else if constexpr (S == InPhase) {
    return w.InPhase[l];
  } else if constexpr (S == Quadrature) {
    return w.Quadrature[l];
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

// Selector codes that pick no series. Their calls still run the stages that
// the codes' ranges imply, but write nothing past the warm-up.
constexpr int32_t NoOutputBelowPhase = 0;  // 0 and below: components only
constexpr int32_t NoOutputWithPhase = 11;  // above 10: components and phase

// A loop whose iterations read no value written less than n iterations
// before may run n at a time: the same operations on each bar, the same
// results, fewer instructions.
#if defined(__GNUC__)
#define CYCLEPERIOD_PRAGMA(text) _Pragma(#text)
#define CYCLEPERIOD_BARS_AT_A_TIME(n) CYCLEPERIOD_PRAGMA(omp simd safelen(n))
#else
#define CYCLEPERIOD_BARS_AT_A_TIME(n)
#endif

// Bars per block of the bar loop.
constexpr int32_t BlockBars = 512;

// The bar loop for selector S, bars 7 to count - 1. The bars are taken in
// blocks and, within a block, stage by stage: each stage reads only its own
// earlier bars and bars that the stages before it have finished, so the
// values are those of a bar-by-bar pass, while each stage's loop is small
// enough to stay in registers (and the components' loop to run two bars
// at a time). Every bar's prices are read before its result is written.
template <int32_t S>
void RunBars(const float* high, const float* low, int32_t count, float* result,
             const WorkSet& set) {
  constexpr bool runsPhase = S == SmoothPeriod || S >= InstPeriod;
  constexpr bool writes = S >= SmoothPeriod && S <= PhaseAngle && S != Snr;
  // A local copy that no call can reach, so that the series pointers stay
  // in registers across the calls of the math library.
  WorkSet w = set;
  for (int32_t begin = WarmUpBars; begin < count; begin += BlockBars) {
    const int32_t end = count - begin > BlockBars ? begin + BlockBars : count;
    // The median reads no other bar; the filters reach two bars back at the
    // least: both loops may run several bars at a time.
    CYCLEPERIOD_BARS_AT_A_TIME(4)
    for (int32_t l = begin; l < end; ++l) UpdateMedian(l, high, low, w);
    CYCLEPERIOD_BARS_AT_A_TIME(2)
    for (int32_t l = begin; l < end; ++l) UpdateFilters(l, w);
    if constexpr (S == Snr) {
      for (int32_t l = begin; l < end; ++l) UpdateSignalToNoise(l, high, low, result, w);
    }
    if constexpr (runsPhase) {
      for (int32_t l = begin; l < end; ++l) UpdatePhase(l, w);
      for (int32_t l = begin; l < end; ++l) UpdatePeriod(l, w);
    }
    if constexpr (writes) {
      for (int32_t l = begin; l < end; ++l) result[l] = static_cast<float>(OutputAt<S>(l, w));
    }
  }
}

// The bar loops of selectors 1 to 10, in code order.
using BarLoop = void (*)(const float*, const float*, int32_t, float*, const WorkSet&);
constexpr BarLoop SelectedBarLoops[] = {
    RunBars<SmoothPeriod>,  RunBars<InPhase>,    RunBars<Quadrature>, RunBars<Snr>,
    RunBars<InstPeriod>,    RunBars<DeltaPhase>, RunBars<Phase>,      RunBars<PhaseRatio>,
    RunBars<AbsPhaseRatio>, RunBars<PhaseAngle>};

void RunSelected(const float* high, const float* low, int32_t selector, int32_t count,
                 float* result, const WorkSet& w) {
  if (selector >= SmoothPeriod && selector <= PhaseAngle) {
    return SelectedBarLoops[selector - SmoothPeriod](high, low, count, result, w);
  }
  if (selector > PhaseAngle) return RunBars<NoOutputWithPhase>(high, low, count, result, w);
  return RunBars<NoOutputBelowPhase>(high, low, count, result, w);
}

}  // namespace

void WarmUp(const float* high, const float* low, float* result, WorkSet& w) noexcept {
  // The medians are the detrending's first reference; every other series
  // starts from 0. The prices are read before the mark is written, so a
  // host may pass one of them as `result`.
  for (int32_t j = 0; j < WarmUpBars; ++j) {
    w.Median[j] = MedianPrice(high[j], low[j]);
    w.InPhase[j] = w.Quadrature[j] = w.Phase[j] = w.DeltaPhase[j] = w.InstPeriod[j] = 0.0;
    w.SmoothPeriod[j] = w.Detrend[j] = w.Snr[j] = w.RangeAvg[j] = w.PowerAvg[j] = 0.0;
    result[j] = NoValue;
  }
  w.PeriodSums = PeriodSearch{};
}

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

extern "C" CYCLEPERIOD_API void CYCLEPERIOD_CALL CyclePeriod(const float* high, const float* low,
                                                             int32_t selector, int32_t count,
                                                             float* result) {
  cycleperiod::RunCyclePeriod(high, low, selector, count, result, cycleperiod::SystemMemory());
}

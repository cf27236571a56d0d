// All ten values of a bar at once, as a stream gives them: one of the two
// ways the stages are put together (the other, the batch call's blocks, is
// in bar_blocks.h). Every stage runs fused into one step: the phase ratio
// divided once and its arctangent taken once, for the phase and for
// selectors 8 to 10, the bar's values passed from stage to stage in
// registers, the values narrowed four at a time. Why: a stream takes one bar
// at a time, where blocks have nothing to overlap, and running the plain
// stages one after the other on each bar was measured to take 1.17 to 1.18
// times as long as this step.
#pragma once

#include <cmath>
#include <cstdint>
#include <utility>

#include "analysis/arctangent.h"
#include "analysis/components.h"
#include "analysis/outputs.h"
#include "analysis/phase_period.h"
#include "analysis/signal_to_noise.h"

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#define CYCLEPERIOD_NARROW_SSE2 1
#include <emmintrin.h>
#endif

namespace cycleperiod {

// Every stage runs for the ten values.
static_assert(AllOutputStages() ==
                  Needs({Stage::Components, Stage::SignalToNoise, Stage::Phase, Stage::Period}),
              "MeasureAllOutputs runs every stage");

// The phase ratio of a bar and the arctangent of its absolute value, in
// radians: selector 10's value, and the phase's base angle (UpdatePhaseFromAngle).
struct PhaseRatioOfBar {
  double ratio;
  double angle;
};

inline PhaseRatioOfBar WithAngle(double ratio) {
  return {ratio, ArctangentOfNonNegative(std::fabs(ratio))};
}

// What bar l's stages compute before any of them writes: the components,
// the in-phase sum and the phase ratio (PhaseRatioAt's sums), and the
// averages of the signal-to-noise measure, which tell whether the
// measure's term takes the plain form (TermIsPlain).
//
// A bar's stages form two long chains that the processor overlaps within
// the bar: the phase's (the ratio's division, the arctangent, the period
// search), the longest, and the signal-to-noise measure's (the power's
// division, the logarithm). Its window holds less than a bar's
// instructions, so the order they are written in counts (several per cent
// of a push): the two divisions first, the phase's ahead, then the
// arctangent, then the logarithm.
struct BarOpening {
  BarComponents c;
  double inPhaseSum;
  double ratio;
  SignalToNoiseAverages averages;
};

template <class Bars>
inline BarOpening OpenBar(int32_t l, float high, float low, const Bars& w) {
  BarOpening o;
  o.c = ComponentsAt(l, high, low, w);
  o.inPhaseSum = Earlier<Series::InPhase, 1>(w, l) + o.c.inPhase;
  o.ratio = (Earlier<Series::Quadrature, 1>(w, l) + o.c.quadrature) / o.inPhaseSum;
  o.averages = AveragesOf(l, high, low, o.c.inPhase, o.c.quadrature, w);
  return o;
}

// A bar's phase ratio and angle, its signal-to-noise measure and its
// phase.
struct PhaseOfBar {
  PhaseRatioOfBar r;
  double snr;
  double phase;
};

// Runs the stages before the period on bar l, 7 <= l, from its opening
// (with `Plain`, for a bar whose term TermIsPlain), in the order OpenBar
// tells, and returns the bar's phase ratio and angle, which the phase and
// the outputs share, its signal-to-noise measure and its phase. The bar's
// components, the in-phase sum and the phase pass from stage to stage in
// registers (the stages that read them from the series would reload what
// was just stored).
template <bool Plain, class Bars>
inline PhaseOfBar MeasureToPhase(int32_t l, const BarOpening& o, Bars& w) {
  const BarComponents& c = o.c;
  StoreComponents(l, c, w);
  const PhaseRatioOfBar r = WithAngle(o.ratio);
  const double phase = PhaseFromAngle(r.angle, o.inPhaseSum, c.inPhase, c.quadrature);
  w.Phase[l] = phase;
  const double snr = StoreSignalToNoise<Plain>(l, o.averages, w);
  return {r, snr, phase};
}

// Runs every stage on bar l, 7 <= l, and returns the bar's phase ratio and
// angle.
template <class Bars>
inline PhaseRatioOfBar MeasureAllOutputs(int32_t l, float high, float low, Bars& w) {
  const PhaseOfBar p = MeasureToPhase<false>(l, OpenBar(l, high, low, w), w);
  UpdatePeriodFromPhase(l, p.phase, w);
  return p.r;
}

// The value of selector S at bar l, as OutputAt gives it, with selectors 8
// to 10 from the bar's phase ratio and angle.
template <int32_t S, class Bars>
inline double OutputAt(int32_t l, const Bars& w, const PhaseRatioOfBar& r) {
  if constexpr (S == PhaseRatio) {
    return r.ratio;
  } else if constexpr (S == AbsPhaseRatio) {
    return std::fabs(r.ratio);
  } else if constexpr (S == PhaseAngle) {
    return r.angle;
  } else {
    return OutputAt<S>(l, w);
  }
}

// Ten values narrowed as Narrow narrows each: the same rounding (the
// conversion of packed doubles rounds as the scalar one does, in the same
// floating-point environment) and every NaN as the one quiet NaN. NaNs are
// rare, so the ten are checked for one at once, and only then put right.
#if defined(CYCLEPERIOD_NARROW_SSE2)
inline __m128 QuietNaNs(__m128 rounded) {
  const __m128 nan = _mm_cmpunord_ps(rounded, rounded);
  const __m128 quiet = _mm_and_ps(nan, _mm_castsi128_ps(_mm_set1_epi32(0x7FC00000)));
  return _mm_or_ps(quiet, _mm_andnot_ps(nan, rounded));
}

inline __m128 RoundedFour(const double* value) {
  return _mm_movelh_ps(_mm_cvtpd_ps(_mm_loadu_pd(value)), _mm_cvtpd_ps(_mm_loadu_pd(value + 2)));
}
#endif

inline void NarrowTen(const double* value, float* written) {
#if defined(CYCLEPERIOD_NARROW_SSE2)
  __m128 first = RoundedFour(value);
  __m128 second = RoundedFour(value + 4);
  __m128 last = _mm_cvtpd_ps(_mm_loadu_pd(value + 8));  // the upper two lanes 0
  // A lane of the first comparison is unordered when either of its two
  // values is a NaN.
  const __m128 nan = _mm_or_ps(_mm_cmpunord_ps(first, second), _mm_cmpunord_ps(last, last));
  if (_mm_movemask_ps(nan) != 0) {
    first = QuietNaNs(first);
    second = QuietNaNs(second);
    last = QuietNaNs(last);
  }
  _mm_storeu_ps(written, first);
  _mm_storeu_ps(written + 4, second);
  _mm_storel_epi64(reinterpret_cast<__m128i*>(written + 8), _mm_castps_si128(last));
#else
  for (int k = 0; k < 10; ++k) written[k] = Narrow(value[k]);
#endif
}

template <class Bars, int32_t... S>
inline void WriteAllOutputs(int32_t l, const Bars& w, const PhaseRatioOfBar& r, float* values,
                            std::integer_sequence<int32_t, S...>) {
  const double value[] = {OutputAt<S + SmoothPeriod>(l, w, r)...};
  NarrowTen(value, values);
}

// Writes the ten values of bar l, values[k] that of selector k + 1.
template <class Bars>
inline void WriteAllOutputs(int32_t l, const Bars& w, const PhaseRatioOfBar& r, float* values) {
  static_assert(OutputCount == 10, "the values are narrowed ten at a time");
  WriteAllOutputs(l, w, r, values, std::make_integer_sequence<int32_t, OutputCount>{});
}

// The same from what the bar's stages returned, held in registers, rather
// than reloaded from the series.
inline void WriteAllOutputs(const BarComponents& c, const PhaseOfBar& p, const PeriodOfBar& q,
                            float* values) {
  static_assert(InPhase == SmoothPeriod + 1 && Quadrature == SmoothPeriod + 2 &&
                    Snr == SmoothPeriod + 3 && InstPeriod == SmoothPeriod + 4 &&
                    DeltaPhase == SmoothPeriod + 5 && Phase == SmoothPeriod + 6 &&
                    PhaseRatio == SmoothPeriod + 7 && AbsPhaseRatio == SmoothPeriod + 8 &&
                    PhaseAngle == SmoothPeriod + 9,
                "the values in the order of their selectors");
  const double value[] = {q.smoothed, c.inPhase, c.quadrature,         p.snr,    q.period, q.delta,
                          p.phase,    p.r.ratio, std::fabs(p.r.ratio), p.r.angle};
  NarrowTen(value, values);
}

}  // namespace cycleperiod

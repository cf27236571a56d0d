#include "stream/stream_state.h"

#include <cstddef>
#include <cstdint>
#include <utility>

#include "analysis/all_outputs.h"
#include "analysis/bar_series.h"
#include "analysis/measurement.h"
#include "cycleperiod_stream.h"
#include "platform/inline_calls.h"
#include "stream/chunk.h"

namespace cycleperiod::stream {
namespace {

static_assert(CYCLEPERIOD_STREAM_VALUES == OutputCount, "a bar's values are the outputs'");

// Bar n, given for the first time or again, and its ten values: the
// no-value mark on warm-up bars.
void GiveBar(StreamState& s, uint64_t n, float high, float low, float* values, bool again) {
  const int32_t l = BarIndex(n);
  if (CYCLEPERIOD_RARELY(n < static_cast<uint64_t>(WarmUpBars))) {
    WarmUpBar(l, high, low, s.bars);
    if (s.trusting) TrustWarmUpBar(s.trust, l, again);
    for (int32_t k = 0; k < CYCLEPERIOD_STREAM_VALUES; ++k) values[k] = CYCLEPERIOD_NO_VALUE;
    return;
  }
  const PhaseRatioOfBar r = MeasureAllOutputs(l, high, low, s.bars);
  WriteAllOutputs(l, s.bars, r, values);
  if (s.trusting) {
    TrustBar(s.trust, l, values[SmoothPeriod - 1], values[Snr - 1], s.bars.RangeAvg[l], again);
  }
}

// Bar s.count, given for the first time.
void PushOne(StreamState& s, float high, float low, float* values) {
  s.beforeNewest = s.bars.PeriodSums.Save();
  GiveBar(s, s.count, high, low, values, false);
  ++s.count;
}

// Any push: a warm-up bar, a bar past the wrap of the index, a scaled
// term, a full stream. A push and a revision have every step inlined: left
// to itself the compiler calls the measure out of line and passes its
// values through memory, which costs them several per cent.
CYCLEPERIOD_OUT_OF_LINE CYCLEPERIOD_INLINE_CALLS int32_t PushAnyBar(StreamState& s, float high,
                                                                    float low, float* values) {
  if (s.count >= MaxBars) return CYCLEPERIOD_STREAM_ERROR_FULL;
  PushOne(s, high, low, values);
  return CYCLEPERIOD_STREAM_OK;
}

// The usual push, a bar past the warm-up and below the wrap of the index
// whose term takes the plain form, calls no function (the scaled form is
// the only call a push makes): none of its values is kept through a call,
// and it sets up no stack frame. Every other push is told apart before
// anything is written, and handed on whole. Why a path of its own beside
// GiveBar's: pushes through GiveBar alone (the fused step, MeasureAllOutputs)
// were measured to take 1.025 to 1.03 times as long, on the push a live host
// makes for every bar. A stream without the trust rule takes a copy with
// no trace of it (a test of the switch after the values cost a push 3 %).
template <bool Trusting>
CYCLEPERIOD_INLINE_CALLS int32_t PushBarOf(StreamState& s, float high, float low, float* values) {
  static_assert(IndexWrap <= MaxBars, "a full stream is past the wrap: the other path refuses it");
  const uint64_t n = s.count;
  constexpr auto first = static_cast<uint64_t>(WarmUpBars);
  if (CYCLEPERIOD_RARELY(n - first >= IndexWrap - first)) {
    return PushAnyBar(s, high, low, values);
  }
  const auto l = static_cast<int32_t>(n);
  const BarOpening o = OpenBar(l, high, low, s.bars);
  if (CYCLEPERIOD_RARELY(!TermIsPlain(o.averages))) return PushAnyBar(s, high, low, values);
  const PhaseOfBar p = MeasureToPhase<true>(l, o, s.bars);
  // Saved only here, so that the search's fields are not held in
  // registers through the stages before.
  s.beforeNewest = s.bars.PeriodSums.Save();
  WriteAllOutputs(o.c, p, UpdatePeriodFromPhase(l, p.phase, s.bars), values);
  if constexpr (Trusting) {
    TrustBar(s.trust, l, values[SmoothPeriod - 1], values[Snr - 1], o.averages.rangeAvg);
  }
  s.count = n + 1;
  return CYCLEPERIOD_STREAM_OK;
}

}  // namespace

CYCLEPERIOD_INLINE_CALLS int32_t PushBar(StreamState& s, float high, float low, float* values) {
  return s.trusting ? PushBarOf<true>(s, high, low, values)
                    : PushBarOf<false>(s, high, low, values);
}

int32_t PushBars(StreamState& s, const float* high, const float* low, int32_t count, float* values,
                 float* trusted) {
  if (static_cast<uint64_t>(count) > MaxBars - s.count) return CYCLEPERIOD_STREAM_ERROR_FULL;
  const auto valuesOf = [values](int32_t k) {
    return values == nullptr
               ? nullptr
               : values + std::size_t{CYCLEPERIOD_STREAM_VALUES} * static_cast<std::size_t>(k);
  };
  // The warm-up bars one at a time; then chunks, each within a run of
  // consecutive bar indices (the index falls back after the largest int32_t).
  int32_t k = 0;
  for (float scratch[CYCLEPERIOD_STREAM_VALUES]; k < count && s.count < WarmUpBars; ++k) {
    PushOne(s, high[k], low[k], values == nullptr ? scratch : valuesOf(k));
    if (trusted != nullptr) trusted[k] = NewestTrusted(s);
  }
  while (k < count) {
    const int32_t l = BarIndex(s.count);
    const int64_t consecutive = int64_t{INT32_MAX} - l + 1;
    int32_t n = count - k < ChunkBars ? count - k : ChunkBars;
    n = consecutive < n ? static_cast<int32_t>(consecutive) : n;
    PushChunk(s, l, high + k, low + k, n, valuesOf(k), trusted == nullptr ? nullptr : trusted + k);
    s.count += static_cast<uint64_t>(n);
    k += n;
  }
  return CYCLEPERIOD_STREAM_OK;
}

CYCLEPERIOD_INLINE_CALLS int32_t ReviseBar(StreamState& s, float high, float low, float* values) {
  if (s.count == 0) return CYCLEPERIOD_STREAM_ERROR_NO_BAR;
  s.bars.PeriodSums.Restore(s.beforeNewest);
  GiveBar(s, s.count - 1, high, low, values, true);
  return CYCLEPERIOD_STREAM_OK;
}

float NewestTrusted(const StreamState& s) {
  if (!s.trusting || s.count <= static_cast<uint64_t>(WarmUpBars)) return CYCLEPERIOD_NO_VALUE;
  return s.trust.held ? 1.0f : 0.0f;
}

void RestorePeriodSearch(StreamState& s, const PeriodSearch::Checkpoint& now) {
  // The search keeps running sums of the phase changes, of which it only
  // ever uses differences within its window. Giving it the phase changes
  // of the last bars again, from a fresh start, rebuilds those differences
  // exactly; the checkpoint then puts back the rest.
  PeriodSearch search;
  if (s.count > static_cast<uint64_t>(WarmUpBars)) {
    const int32_t l = BarIndex(s.count - 1);
    constexpr int32_t Kept = decltype(s.bars.DeltaPhase)::Size;
    // Bars l - back to l, counted so that no index passes l (which may be
    // the largest int32_t).
    const int32_t back = l - WarmUpBars < Kept - 1 ? l - WarmUpBars : Kept - 1;
    for (int32_t k = back; k >= 0; --k) {
      search.Find(l - k, s.bars.DeltaPhase[l - k], s.bars.DeltaPhase);
    }
  }
  search.Restore(now);
  s.bars.PeriodSums = search;
}

}  // namespace cycleperiod::stream

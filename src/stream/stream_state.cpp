#include "stream/stream_state.h"

#include <cstdint>
#include <utility>

#include "analysis/bar_series.h"
#include "analysis/measurement.h"
#include "analysis/outputs.h"
#include "analysis/stages.h"
#include "cycleperiod_stream.h"

namespace cycleperiod::stream {
namespace {

template <int32_t... S>
void WriteOutputs(int32_t l, const StreamBars& w, float* values,
                  std::integer_sequence<int32_t, S...>) {
  ((values[S] = OutputValueAt<S + 1>(l, w)), ...);
}

// The ten values of the newest bar: the no-value mark on warm-up bars.
void WriteValues(const StreamState& s, float* values) {
  const uint64_t n = s.count - 1;
  if (n < static_cast<uint64_t>(WarmUpBars)) {
    for (int32_t k = 0; k < CYCLEPERIOD_STREAM_VALUES; ++k) values[k] = CYCLEPERIOD_NO_VALUE;
    return;
  }
  WriteOutputs(BarIndex(n), s.bars, values,
               std::make_integer_sequence<int32_t, CYCLEPERIOD_STREAM_VALUES>{});
}

// Bar n, given for the first time or again.
void GiveBar(StreamState& s, uint64_t n, float high, float low) {
  const int32_t l = BarIndex(n);
  if (n < static_cast<uint64_t>(WarmUpBars)) {
    WarmUpBar(l, high, low, s.bars);
  } else {
    // The stages of all ten outputs, which a push gives at once.
    MeasureBar<AllOutputStages()>(l, high, low, s.bars);
  }
}

}  // namespace

int32_t PushBar(StreamState& s, float high, float low, float* values) {
  if (s.count >= MaxBars) return CYCLEPERIOD_STREAM_ERROR_FULL;
  s.beforeNewest = s.bars.PeriodSums.Save();
  GiveBar(s, s.count, high, low);
  ++s.count;
  WriteValues(s, values);
  return CYCLEPERIOD_STREAM_OK;
}

int32_t ReviseBar(StreamState& s, float high, float low, float* values) {
  if (s.count == 0) return CYCLEPERIOD_STREAM_ERROR_NO_BAR;
  s.bars.PeriodSums.Restore(s.beforeNewest);
  GiveBar(s, s.count - 1, high, low);
  WriteValues(s, values);
  return CYCLEPERIOD_STREAM_OK;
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

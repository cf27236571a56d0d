#include "stream/chunk.h"

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "analysis/all_outputs.h"
#include "analysis/bar_blocks.h"
#include "analysis/outputs.h"
#include "analysis/phase_over_bars.h"
#include "analysis/phase_period.h"
#include "cycleperiod_stream.h"

namespace cycleperiod::stream {
namespace {

// Sets up each series with the bars before the chunk's first, l0, which lies
// at index b: 0 for bars before bar 0 (which no stage reads).
void TakeHistory(const SeriesRings& rings, int32_t l0, int32_t b, Chunk& c) {
  const auto take = [l0, b](const auto& ring, double* series, int32_t reach) {
    for (int32_t back = 1; back <= reach; ++back) {
      series[b - back] = l0 - back >= 0 ? ring[l0 - back] : 0.0;
    }
  };
#define CYCLEPERIOD_TAKE_HISTORY(name, reach, ...) take(rings.name, c.name, reach);
  CYCLEPERIOD_BAR_SERIES(CYCLEPERIOD_TAKE_HISTORY)
#undef CYCLEPERIOD_TAKE_HISTORY
}

// Puts the chunk's n bars, from l0 at index b, into the rings, those a ring
// keeps: the rings then hold what pushing the bars one at a time leaves.
void GiveBack(const Chunk& c, int32_t l0, int32_t b, int32_t n, SeriesRings& rings) {
  const auto give = [l0, b, n](const double* series, auto& ring) {
    const int32_t size = std::decay_t<decltype(ring)>::Stored;
    for (int32_t j = n > size ? n - size : 0; j < n; ++j) ring[l0 + j] = series[b + j];
  };
#define CYCLEPERIOD_GIVE_BACK(name, ...) give(c.name, rings.name);
  CYCLEPERIOD_BAR_SERIES(CYCLEPERIOD_GIVE_BACK)
#undef CYCLEPERIOD_GIVE_BACK
}

// The chunk, with the trust rule or without: a stream without it does no
// work for it, not even a test per bar.
template <bool Trusting>
void PushChunkOf(StreamState& s, int32_t l0, const float* high, const float* low, int32_t n,
                 float* values, float* trusted) {
  // The chunk's bars are b to e - 1 of its arrays.
  const int32_t b = l0 - ChunkOrigin(l0);
  const int32_t e = b + n;
  double memory[SeriesCount][ChunkSpan];
  Chunk c{
#define CYCLEPERIOD_CHUNK_MEMORY(name, reach, request, ...) memory[request],
      CYCLEPERIOD_BAR_SERIES(CYCLEPERIOD_CHUNK_MEMORY)
#undef CYCLEPERIOD_CHUNK_MEMORY
          s.bars.PeriodSums};
  TakeHistory(s.bars, l0, b, c);
  float highs[ChunkSpan];
  float lows[ChunkSpan];
  for (int32_t j = 0; j < n; ++j) highs[b + j] = high[j], lows[b + j] = low[j];

  // The stages over the chunk's bars as the batch call's blocks run them,
  // but for the phase, whose ratio and angle are kept for each bar, for the
  // values. A chunk's first phase change reads the phase of the bar before
  // it, taken from the ring.
  constexpr StageSet components = Needs({Stage::Components, Stage::SignalToNoise});
  MeasureBlock<components>(b, e, highs, lows, c, FastestBlockKernels(components));
  const PhaseKernels phase = FastestPhaseKernels();
  double ratio[ChunkSpan];
  double angle[ChunkSpan];
  phase.phaseAndRatio(b, e, c.InPhase, c.Quadrature, c.Phase, ratio, angle);
  phase.change(b, e, c.Phase, c.DeltaPhase);
  // The outputs, and the trust of each bar from its period and figure as
  // the values give them (rounded to single precision), beside the period
  // search, whose chain leaves the processor room for them.
  const auto period = [&](int32_t l) {
    UpdatePeriodFromChange(l, c.DeltaPhase[l], c);
    if (values != nullptr) {
      WriteAllOutputs(
          l, c, {ratio[l], angle[l]},
          values + std::size_t{CYCLEPERIOD_STREAM_VALUES} * static_cast<std::size_t>(l - b));
    }
    if constexpr (Trusting) {
      const float t = TrustBar(s.trust, l0 + (l - b), static_cast<float>(c.SmoothPeriod[l]),
                               static_cast<float>(c.Snr[l]), c.RangeAvg[l]);
      if (trusted != nullptr) trusted[l - b] = t;
    }
  };
  for (int32_t l = b; l < e - 1; ++l) period(l);
  s.beforeNewest = c.PeriodSums.Save();
  period(e - 1);
  GiveBack(c, l0, b, n, s.bars);
}

}  // namespace

void PushChunk(StreamState& s, int32_t l0, const float* high, const float* low, int32_t n,
               float* values, float* trusted) {
  if (s.trusting) {
    PushChunkOf<true>(s, l0, high, low, n, values, trusted);
  } else {
    PushChunkOf<false>(s, l0, high, low, n, values, nullptr);
  }
}

}  // namespace cycleperiod::stream

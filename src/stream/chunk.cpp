#include "stream/chunk.h"

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "analysis/all_outputs.h"
#include "cycleperiod_stream.h"

namespace cycleperiod::stream {
namespace {

// Sets up each window with the bars before bar l, 0 for bars before bar 0
// (which no stage reads).
void TakeHistory(const SeriesRings& rings, int32_t l, Chunk& c) {
  const auto take = [l](const auto& ring, auto& window, int32_t reach) {
    window.first = l - reach;
    for (int32_t j = 0; j < reach; ++j) {
      const int32_t bar = window.first + j;
      window.data[j] = bar >= 0 ? ring[bar] : 0.0;
    }
  };
#define CYCLEPERIOD_TAKE_HISTORY(name, reach, ...) take(rings.name, c.name, reach);
  CYCLEPERIOD_BAR_SERIES(CYCLEPERIOD_TAKE_HISTORY)
#undef CYCLEPERIOD_TAKE_HISTORY
}

// Puts bars l to l + n - 1 into the rings, those a ring keeps: the rings
// then hold what pushing the bars one at a time leaves.
void GiveBack(const Chunk& c, int32_t l, int32_t n, SeriesRings& rings) {
  const auto give = [l, n](const auto& window, auto& ring) {
    const int32_t size = std::decay_t<decltype(ring)>::Size;
    for (int32_t j = n > size ? n - size : 0; j < n; ++j) ring[l + j] = window[l + j];
  };
#define CYCLEPERIOD_GIVE_BACK(name, ...) give(c.name, rings.name);
  CYCLEPERIOD_BAR_SERIES(CYCLEPERIOD_GIVE_BACK)
#undef CYCLEPERIOD_GIVE_BACK
}

}  // namespace

void PushChunk(StreamState& s, int32_t l, const float* high, const float* low, int32_t n,
               float* values) {
  Chunk c(s.bars.PeriodSums);
  TakeHistory(s.bars, l, c);
  // The stages of MeasureAllOutputs, each over bars l + j for j < n (l + n
  // - 1 does not overflow, l + n may).
  for (int32_t j = 0; j < n; ++j) UpdateComponents(l + j, high[j], low[j], c);
  for (int32_t j = 0; j < n; ++j) UpdateSignalToNoise(l + j, high[j], low[j], c);
  PhaseRatioOfBar r[ChunkBars];
  for (int32_t j = 0; j < n; ++j) {
    r[j] = WithAngle(PhaseRatioAt(l + j, c));
    UpdatePhaseFromAngle(l + j, r[j].angle, c);
  }
  // The outputs beside the period search, whose chain leaves the
  // processor room for them.
  const auto period = [&](int32_t j) {
    UpdatePeriod(l + j, c);
    if (values != nullptr) {
      WriteAllOutputs(
          l + j, c, r[j],
          values + std::size_t{CYCLEPERIOD_STREAM_VALUES} * static_cast<std::size_t>(j));
    }
  };
  for (int32_t j = 0; j + 1 < n; ++j) period(j);
  s.beforeNewest = c.PeriodSums.Save();
  period(n - 1);
  GiveBack(c, l, n, s.bars);
}

}  // namespace cycleperiod::stream

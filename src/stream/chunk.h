// A block of new bars worked through as the batch loop works through its
// bars: in chunks and, within a chunk, stage by stage with the batch loop's
// own loops, each small enough for the processor to overlap its bars. The
// stages run on plain arrays that hold a chunk's bars and, before them, the
// bars the stages reach back to, taken from the rings and given back to
// them.
#pragma once

#include <cstdint>

#include "analysis/bar_series.h"
#include "analysis/period_search.h"
#include "stream/ring_bars.h"
#include "stream/stream_state.h"

namespace cycleperiod::stream {

// Bars a chunk holds at most.
inline constexpr int32_t ChunkBars = 128;

// Bar l of a chunk lies at index l - ChunkOrigin(l0) of its arrays, l0 its
// first bar. The stages depend on a bar's number only through l modulo 64
// (the rings' and the period search's positions) and whether l is below 50
// (as for BarIndex): an origin that is a multiple of 64, and 0 while l0 is
// below 128, keeps both. The first bar then lies at index 64 to 127, after
// the bars the stages reach back to.
inline constexpr int32_t ChunkOriginStep = 64;
inline constexpr int32_t ChunkOrigin(int32_t l0) {
  return l0 < 2 * ChunkOriginStep ? 0 : (l0 & ~(ChunkOriginStep - 1)) - ChunkOriginStep;
}
inline constexpr int32_t ChunkSpan = 2 * ChunkOriginStep + ChunkBars;

constexpr bool OriginKeepsThePositions() {
  for (const SeriesFacts& series : BarSeries) {
    if (series.reach >= ChunkOriginStep) return false;
    if (ChunkOriginStep % RingSizeFor(series.reach) != 0) return false;
    if (ChunkOriginStep % FewestStoredSlots != 0) return false;
  }
  return PeriodWindow - 1 < ChunkOriginStep && ChunkOriginStep % PeriodSearch::BarCycle == 0;
}
static_assert(OriginKeepsThePositions(),
              "every ring, and the period search's, divides the origin's step, which passes "
              "every reach and the period search's window");

// The bar state of one chunk, for the stages: each series an array of
// ChunkSpan bars; the period search is the stream's own.
struct Chunk {
#define CYCLEPERIOD_CHUNK_SERIES(name, ...) double* name;
  CYCLEPERIOD_BAR_SERIES(CYCLEPERIOD_CHUNK_SERIES)
#undef CYCLEPERIOD_CHUNK_SERIES
  PeriodSearch& PeriodSums;
};

// Gives the stream bars high[k], low[k] for k < n <= ChunkBars, at bar
// indices l to l + n - 1 (after the warm-up, l + n - 1 at most the largest
// int32_t), and writes their values (ten floats a bar) unless `values` is
// null, and whether each is trusted unless `trusted` is null. The count is
// the caller's to advance.
void PushChunk(StreamState& s, int32_t l, const float* high, const float* low, int32_t n,
               float* values, float* trusted);

}  // namespace cycleperiod::stream

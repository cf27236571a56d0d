// A block of new bars worked through as the batch loop works through its
// bars: in chunks and, within a chunk, stage by stage, so that each stage's
// loop is small enough for the processor to overlap its bars. The stages
// run on plain arrays that hold a chunk's bars and, before them, the bars
// the stages reach back to, taken from the rings and given back to them.
#pragma once

#include <cstdint>

#include "analysis/bar_series.h"
#include "analysis/period_search.h"
#include "stream/stream_state.h"

namespace cycleperiod::stream {

// Bars a chunk holds at most.
inline constexpr int32_t ChunkBars = 128;

// Bars first to first + Reach + ChunkBars - 1 of one series, bar l in
// data[l - first]: a chunk's bars after the Reach bars before them.
template <int32_t Reach>
struct Window {
  double& operator[](int32_t l) { return data[l - first]; }
  const double& operator[](int32_t l) const { return data[l - first]; }

  int32_t first;
  double data[Reach + ChunkBars];
};

// The bar state of one chunk, for the stages; the period search is the
// stream's own. Only the bars before the chunk are set when it is made;
// the stages write each of the chunk's bars before anything reads it.
struct Chunk {
  explicit Chunk(PeriodSearch& sums) : PeriodSums(sums) {}

#define CYCLEPERIOD_CHUNK_WINDOW(name, reach, ...) Window<reach> name;
  CYCLEPERIOD_BAR_SERIES(CYCLEPERIOD_CHUNK_WINDOW)
#undef CYCLEPERIOD_CHUNK_WINDOW
  PeriodSearch& PeriodSums;
};

// Gives the stream bars high[k], low[k] for k < n, at bar indices l to
// l + n - 1 (after the warm-up, l + n - 1 at most the largest int32_t),
// and writes their values (ten floats a bar) unless `values` is null. The
// count is the caller's to advance.
void PushChunk(StreamState& s, int32_t l, const float* high, const float* low, int32_t n,
               float* values);

}  // namespace cycleperiod::stream

// A stream's state and the bar steps over it: push a bar, revise the newest.
#pragma once

#include <cstdint>

#include "analysis/period_search.h"
#include "platform/branch_hints.h"
#include "stream/ring_bars.h"
#include "stream/trust.h"

namespace cycleperiod::stream {

// The most bars a stream counts: 2^63 - 1, so that the count fits every
// signed 64-bit length.
inline constexpr uint64_t MaxBars = (uint64_t{1} << 63) - 1;

// The index of bar n in the rings and the period search. The steps take a
// signed 32-bit bar number; what they do with it depends only on the number
// modulo the ring sizes (at most 64) and on whether it is below 50. So bars
// from 2^30 on take 2^30 + (n mod 2^30): congruent to n modulo 2^30, far
// above 50, and always in range.
inline constexpr uint64_t IndexWrap = uint64_t{1} << 30;
inline int32_t BarIndex(uint64_t n) {
  return static_cast<int32_t>(
      CYCLEPERIOD_USUALLY(n < IndexWrap) ? n : IndexWrap + (n & (IndexWrap - 1)));
}

// The index of the newest bar of a stream of `count` bars; -1 when it has
// none (the rings then hold only the zeros of the bars before bar 0).
inline int32_t NewestBarIndex(uint64_t count) { return count == 0 ? -1 : BarIndex(count - 1); }

struct StreamState {
  StreamBars bars;
  uint64_t count = 0;  // bars pushed
  // The period search as it was before the newest bar: a revision goes
  // back to it and gives the bar again.
  PeriodSearch::Checkpoint beforeNewest{};
  // Whether the stream runs the trust rule: off, its bars do no work for
  // it and `trust` stays as made (an empty history), ready to be switched on.
  bool trusting = false;
  TrustState trust;
};

// Appends a bar and writes its ten values; an error code when the stream is
// full (then nothing changes).
int32_t PushBar(StreamState& s, float high, float low, float* values);

// Appends `count` bars, high[k] and low[k] the prices of the k-th, and
// writes their ten values each into values[10 k, 10 k + 10) unless `values`
// is null, and whether each is trusted into trusted[k] unless `trusted` is
// null (only on a stream that runs the rule); an error code when the stream cannot count them all
// (then nothing changes). The arrays do not overlap `values` or `trusted`.
int32_t PushBars(StreamState& s, const float* high, const float* low, int32_t count, float* values,
                 float* trusted = nullptr);

// Replaces the newest bar and writes its ten values; an error code when
// there is no bar (then nothing changes).
int32_t ReviseBar(StreamState& s, float high, float low, float* values);

// Whether the newest bar is trusted: 1 or 0, CYCLEPERIOD_NO_VALUE for a
// warm-up bar or a stream without the rule.
float NewestTrusted(const StreamState& s);

// Sets up the period search of a state whose rings and count are in place,
// as it was after the newest bar, from its checkpoint then.
void RestorePeriodSearch(StreamState& s, const PeriodSearch::Checkpoint& now);

}  // namespace cycleperiod::stream

// When the cycle is to be trusted, bar by bar: the one implementation of
// the rule, which a stream runs on each bar it measures (the batch function
// is a stream over the whole series).
//
// A bar is trusted when its smoothed period has stayed within 15 % of its
// own value over the last two and a half periods and its signal-to-noise
// figure reaches the threshold; once trusted, a bar stays trusted while the
// period holds and the figure stays within 3 dB under the threshold. The
// threshold is raised to 6 dB above what flat bars of the bar's smoothed
// range read (small prices read high whatever they do), and a period
// within half a bar of the bounds (6 and 50) or still settling below them
// is never trusted. Chosen by measurement: scripts/trust_benchmark.py.
#pragma once

#include <cmath>
#include <cstdint>

#include "analysis/signal_to_noise.h"
#include "cycleperiod_stream.h"

namespace cycleperiod::stream {

// The rule's constants.
inline constexpr double TrustTolerance = 0.15;   // the period's band, either side
inline constexpr double TrustSpanPeriods = 2.5;  // the band's span, in periods
inline constexpr double TrustHoldDb = 3;         // how far under the threshold a trusted bar stays
inline constexpr double TrustFloorMarginDb = 6;  // above the flat bars' reading
inline constexpr double TrustLowestPeriod = 6.5;
inline constexpr double TrustHighestPeriod = 49.5;
// The smoothed periods kept: the longest span, ceil(2.5 x 49.5) bars, fits.
inline constexpr int32_t TrustHistory = 128;
static_assert(TrustSpanPeriods * TrustHighestPeriod <= TrustHistory, "the span fits the history");

struct TrustState {
  // The smoothed period of bar l at l mod TrustHistory (0 where the bar
  // has none, is NaN, or was before the history began: no band holds 0, so
  // the rule reads them alike, and an image holds no NaN here).
  float periods[TrustHistory] = {};
  double threshold = CYCLEPERIOD_TRUST_BELOW_DB;
  bool held = false;        // the newest bar was trusted
  bool heldBefore = false;  // the bar before it was
};

// What the signal-to-noise figure reads on flat bars of this smoothed
// range: the floor of the power over the range's square, in decibels, and
// the measure's offset (its smoothing converges on decibels + 1.9).
inline double FlatBarsReading(double rangeAvg) {
  return rangeAvg > 0.0 ? PowerRatioDecibels(0.001, rangeAvg) + 1.9 : -HUGE_VAL;
}

// Whether every period kept of the `span` bars up to bar l lies within the
// band around `period`.
inline bool PeriodHeld(const TrustState& t, int32_t l, float period, int32_t span) {
  const double p = period;
  for (int32_t k = 0; k < span; ++k) {
    const double kept = t.periods[static_cast<uint32_t>(l - k) % TrustHistory];
    if (!(std::fabs(kept / p - 1.0) <= TrustTolerance)) return false;
  }
  return true;
}

// Bar l, measured (period and figure as the values give them, the smoothed
// range from the bar state), given for the first time or again: 1 when
// trusted, else 0. The caller has moved `held` to `heldBefore` for a new bar,
// and back for a revision.
inline float TrustBar(TrustState& t, int32_t l, float period, float snr, double rangeAvg) {
  t.periods[static_cast<uint32_t>(l) % TrustHistory] = period == period ? period : 0.0f;
  bool trusted = false;
  if (period >= TrustLowestPeriod && period <= TrustHighestPeriod) {
    const double floor = FlatBarsReading(rangeAvg) + TrustFloorMarginDb;
    const double level = floor > t.threshold ? floor : t.threshold;
    const double needed = t.heldBefore ? level - TrustHoldDb : level;
    const auto span = static_cast<int32_t>(std::ceil(TrustSpanPeriods * period));
    trusted = snr >= needed && PeriodHeld(t, l, period, span);
  }
  t.held = trusted;
  return trusted ? 1.0f : 0.0f;
}

// A warm-up bar: no period, nothing trusted.
inline float TrustWarmUpBar(TrustState& t, int32_t l) {
  t.periods[static_cast<uint32_t>(l) % TrustHistory] = 0.0f;
  t.held = false;
  return CYCLEPERIOD_NO_VALUE;
}

}  // namespace cycleperiod::stream

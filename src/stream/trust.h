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
#include "platform/branch_hints.h"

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

// The smoothed periods are kept in a ring, and the least and the greatest
// of each aligned group of TrustGroup slots beside them, so that the
// extremes of a span take a few groups and single slots.
inline constexpr int32_t TrustGroup = 8;
inline constexpr int32_t TrustGroups = TrustHistory / TrustGroup;

struct TrustState {
  // The smoothed period of bar l at l mod TrustHistory (0 where the bar
  // has none, is NaN, or was before the history began: no band holds 0, so
  // the rule reads them alike, and an image holds no NaN here).
  float periods[TrustHistory] = {};
  // Per group of slots, the least and the greatest of its slots up to the
  // last one set (the whole group but for the newest bar's).
  float least[TrustGroups] = {};
  float most[TrustGroups] = {};
  // Bounds of the periods of the last `boundBars` bars, which only widen
  // as bars come: where the band holds them, it holds those periods, and
  // on a held cycle no span is searched. A cache, not saved: a revision or
  // an image empties it (0 bars).
  float boundLow = 0.0f;
  float boundHigh = 0.0f;
  int32_t boundBars = 0;

  float Period(int32_t l) const { return periods[static_cast<uint32_t>(l) % TrustHistory]; }
  // Sets a new bar l's period (the bar after the newest, or the first).
  void AddPeriod(int32_t l, float period) {
    const uint32_t slot = static_cast<uint32_t>(l) % TrustHistory;
    const uint32_t group = slot / TrustGroup;
    periods[slot] = period;
    const bool first = slot % TrustGroup == 0;
    least[group] = first || period < least[group] ? period : least[group];
    most[group] = first || period > most[group] ? period : most[group];
    const bool empty = boundBars == 0;
    boundLow = empty || period < boundLow ? period : boundLow;
    boundHigh = empty || period > boundHigh ? period : boundHigh;
    boundBars += boundBars < TrustHistory ? 1 : 0;
  }
  // Sets bar l's period again (the newest bar's, revised, or any bar's,
  // oldest first, as an image is read): its group's extremes are formed
  // afresh from the group's slots up to it.
  void SetPeriod(int32_t l, float period) {
    const uint32_t slot = static_cast<uint32_t>(l) % TrustHistory;
    periods[slot] = period;
    const uint32_t first = slot - slot % TrustGroup;
    float low = periods[first];
    float high = low;
    for (uint32_t k = first + 1; k <= slot; ++k) {
      low = periods[k] < low ? periods[k] : low;
      high = periods[k] > high ? periods[k] : high;
    }
    least[slot / TrustGroup] = low;
    most[slot / TrustGroup] = high;
    boundBars = 0;
  }
  double threshold = CYCLEPERIOD_TRUST_BELOW_DB;
  bool held = false;        // the newest bar was trusted
  bool heldBefore = false;  // the bar before it was
  // A bound derived from the threshold (not saved): smoothed ranges from it
  // up read flat bars far enough under the threshold that the reading need
  // not be computed. NaN until the first bar (NaN equals no threshold).
  double flatBoundFor = NAN;
  double flatBound = HUGE_VAL;
};

// What the signal-to-noise figure reads on flat bars of this smoothed
// range: the floor of the power over the range's square, in decibels, and
// the measure's offset (its smoothing converges on decibels + 1.9).
inline double FlatBarsReading(double rangeAvg) {
  return rangeAvg > 0.0 ? PowerRatioDecibels(0.001, rangeAvg) + 1.9 : -HUGE_VAL;
}

// The smoothed range from which flat bars read at least 1e-6 dB under
// `threshold` - TrustFloorMarginDb, so that the threshold is not raised:
// FlatBarsReading(r) + margin <= threshold wherever r >= the bound. From
// the platform's pow, so it is widened well past any error of pow or of
// the reading; HUGE_VAL (always read) where it would be subnormal or is
// not finite.
inline double FlatBarsBound(double threshold) {
  const double r =
      std::sqrt(0.001) * std::pow(10.0, -(threshold - 1.9 - TrustFloorMarginDb - 1e-6) / 20.0);
  return r >= 1e-290 && r < HUGE_VAL ? r * (1.0 + 1e-9) : HUGE_VAL;
}

// Whether every period kept of the `span` bars up to bar l (the newest)
// lies within the band around `period`: from (1 - 0.15) to (1 + 0.15)
// times it, both formed in double precision. Unless the cached bounds
// settle it, the span's least and greatest periods are those of the newest
// bar's group up to it, of the whole groups before, and of the single
// slots before those; they become the cache.
inline bool PeriodHeld(TrustState& t, int32_t l, float period, int32_t span) {
  const double p = period;
  const double lowest = p * (1.0 - TrustTolerance);
  const double highest = p * (1.0 + TrustTolerance);
  if (span <= t.boundBars && static_cast<double>(t.boundLow) >= lowest &&
      static_cast<double>(t.boundHigh) <= highest) {
    return true;
  }
  const uint32_t newest = static_cast<uint32_t>(l) % TrustHistory;
  const auto recent = static_cast<int32_t>(newest % TrustGroup) + 1;
  float low;
  float high;
  if (span <= recent) {
    low = high = t.periods[newest];
    for (uint32_t k = newest + 1 - static_cast<uint32_t>(span); k < newest; ++k) {
      low = t.periods[k] < low ? t.periods[k] : low;
      high = t.periods[k] > high ? t.periods[k] : high;
    }
  } else {
    low = t.least[newest / TrustGroup];
    high = t.most[newest / TrustGroup];
    const int32_t before = span - recent;
    const int32_t groups = before / TrustGroup;
    uint32_t group = newest / TrustGroup;
    for (int32_t g = 0; g < groups; ++g) {
      group = (group + TrustGroups - 1) % TrustGroups;
      low = t.least[group] < low ? t.least[group] : low;
      high = t.most[group] > high ? t.most[group] : high;
    }
    const uint32_t end = group * TrustGroup;  // the slot after the single ones
    for (int32_t k = 1; k <= before % TrustGroup; ++k) {
      const float kept = t.periods[(end + TrustHistory - static_cast<uint32_t>(k)) % TrustHistory];
      low = kept < low ? kept : low;
      high = kept > high ? kept : high;
    }
  }
  t.boundLow = low;
  t.boundHigh = high;
  t.boundBars = span;
  return static_cast<double>(low) >= lowest && static_cast<double>(high) <= highest;
}

// Bar l, measured (period and figure as the values give them, the smoothed
// range from the bar state), given for the first time or `again`: 1 when
// trusted, else 0.
inline float TrustBar(TrustState& t, int32_t l, float period, float snr, double rangeAvg,
                      bool again = false) {
  const float kept = period == period ? period : 0.0f;
  if (CYCLEPERIOD_RARELY(again)) {
    t.SetPeriod(l, kept);
  } else {
    t.heldBefore = t.held;
    t.AddPeriod(l, kept);
  }
  bool trusted = false;
  // The least figure that can pass first: no bar under it needs the
  // reading of flat bars (a logarithm) or the period's span.
  const double least = t.heldBefore ? t.threshold - TrustHoldDb : t.threshold;
  if (period >= TrustLowestPeriod && period <= TrustHighestPeriod && snr >= least) {
    if (CYCLEPERIOD_RARELY(!(t.flatBoundFor == t.threshold))) {
      t.flatBound = FlatBarsBound(t.threshold);
      t.flatBoundFor = t.threshold;
    }
    double level = t.threshold;
    if (CYCLEPERIOD_RARELY(!(rangeAvg >= t.flatBound))) {
      const double floor = FlatBarsReading(rangeAvg) + TrustFloorMarginDb;
      level = floor > t.threshold ? floor : t.threshold;
    }
    const double needed = t.heldBefore ? level - TrustHoldDb : level;
    // ceil(2.5 x period), without a call to the library's ceil.
    const double reach = TrustSpanPeriods * period;
    const auto whole = static_cast<int32_t>(reach);
    const int32_t span = whole + (whole < reach ? 1 : 0);
    trusted = snr >= needed && PeriodHeld(t, l, period, span);
  }
  t.held = trusted;
  return trusted ? 1.0f : 0.0f;
}

// A warm-up bar, new or `again`: no period, nothing trusted.
inline float TrustWarmUpBar(TrustState& t, int32_t l, bool again = false) {
  if (again) {
    t.SetPeriod(l, 0.0f);
  } else {
    t.heldBefore = t.held;
    t.AddPeriod(l, 0.0f);
  }
  t.held = false;
  return CYCLEPERIOD_NO_VALUE;
}

}  // namespace cycleperiod::stream

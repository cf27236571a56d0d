// The bar state of a stream: each series kept in a ring of the last few
// bars, just long enough for the bar steps.
#pragma once

#include <cstdint>

#include "analysis/measurement.h"
#include "analysis/period_search.h"

namespace cycleperiod::stream {

// The last N bars of a series: bar l lives in slot l mod N.
template <int32_t N>
struct Ring {
  static_assert(N > 0 && (N & (N - 1)) == 0, "a power of two, so that slots wrap with a mask");
  static constexpr int32_t Size = N;

  double& operator[](int32_t l) { return slot[l & (N - 1)]; }
  const double& operator[](int32_t l) const { return slot[l & (N - 1)]; }

  double slot[N] = {};
};

// The rings of the eleven series. Writing bar l overwrites bar l - N, so
// each ring is longer than the farthest bar back that the steps read for
// bar l: a revision recomputes bar l from bars that are all still there.
// Median: l-7. Detrend: l-4. InPhase: l-3. Quadrature: l-2. DeltaPhase:
// the period search's window. The other series: l-1.
struct SeriesRings {
  Ring<8> Median;
  Ring<8> Detrend;
  Ring<4> InPhase;
  Ring<4> Quadrature;
  Ring<2> Phase;
  Ring<64> DeltaPhase;
  Ring<2> InstPeriod;
  Ring<2> SmoothPeriod;
  Ring<2> Snr;
  Ring<2> RangeAvg;
  Ring<2> PowerAvg;
};
static_assert(decltype(SeriesRings::DeltaPhase)::Size >= PeriodWindow);

// The rings in one fixed order: the order of the image.
template <class Rings, class Visit>
void ForEachSeries(Rings& r, Visit visit) {
  visit(r.Median);
  visit(r.Detrend);
  visit(r.InPhase);
  visit(r.Quadrature);
  visit(r.Phase);
  visit(r.DeltaPhase);
  visit(r.InstPeriod);
  visit(r.SmoothPeriod);
  visit(r.Snr);
  visit(r.RangeAvg);
  visit(r.PowerAvg);
}

// Every slot of every ring; the rings hold doubles and nothing else.
inline constexpr int32_t SeriesSlots = static_cast<int32_t>(sizeof(SeriesRings) / sizeof(double));
static_assert(sizeof(SeriesRings) == SeriesSlots * sizeof(double));

// What the bar steps run on.
struct StreamBars : SeriesRings {
  PeriodSearch PeriodSums;
};

}  // namespace cycleperiod::stream

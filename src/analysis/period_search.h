// The search for the instantaneous period: the position at which the
// running sum of the phase changes, newest first, passes 360 degrees.
#pragma once

#include <cstdint>

namespace cycleperiod {

// The longest backward sum of phase changes: positions 0 to 50.
inline constexpr int32_t PeriodWindow = 51;

// The written search: the position m (counted from bar l back) of the phase
// change that carries the running sum of deltaPhase[l], deltaPhase[l-1], ...
// past 360, each addition rounded to double; 0 when the sum does not pass
// 360 within the window or before bar 0. A NaN change makes the sum NaN,
// which never passes.
inline int32_t FindInstPeriod(int32_t l, const double* deltaPhase) {
  const int32_t last = l < PeriodWindow - 1 ? l : PeriodWindow - 1;
  double sum = 0.0;
  for (int32_t m = 0; m <= last; ++m) {
    sum += deltaPhase[l - m];
    if (sum > 360.0) return m;
  }
  return 0;
}

// The same answer in a few steps a bar. Phase changes are 0 (warm-up) or
// doubles from 1 to 60, so each is an exact multiple of 2^-52 below 2^6, and
// 64-bit running sums in units of 2^-52 hold every window sum exactly (a
// window totals at most 51 * 60 < 2^12; the wrap-around of the running sum
// cancels in the difference). The position where the exact sum passes 360
// is looked for from where the previous bar found it. The rounded
// sequential sum differs from the exact one by less than 51 half-units of
// 2^-44 (every partial sum that matters lies below 512), so where the exact
// sums on both sides of the crossing keep farther than that from 360, both
// give the same position; nearer ties, and windows that hold a NaN, take
// the written search.
class PeriodSearch {
 public:
  // Adds bar l's phase change, then finds bar l's position. Bars are given
  // in increasing order from 7 (a bar may be given again); bars 0 to 6 hold
  // no change.
  int32_t Find(int32_t l, const double* deltaPhase) {
    const double delta = deltaPhase[l];
    std::uint64_t units = 0;
    if (delta == delta) {
      units = static_cast<std::uint64_t>(static_cast<std::int64_t>(delta * Unit));
    } else {
      lastNan_ = l;
    }
    const std::uint64_t sum = sums_[(l - 1) & RingMask] + units;
    sums_[l & RingMask] = sum;

    const int32_t last = l < PeriodWindow - 1 ? l : PeriodWindow - 1;
    if (l - lastNan_ <= last) return FindInstPeriod(l, deltaPhase);
    // The exact sum of positions 0 to m (0 for m = -1).
    const auto window = [&](int32_t m) { return sum - sums_[(l - m - 1) & RingMask]; };

    // Walk from the previous bar's position to the one where the exact sum
    // passes 360: `through` is the sum up to m, `before` up to m - 1.
    int32_t m = guess_ < last ? guess_ : last;
    std::uint64_t through = window(m);
    std::uint64_t before;
    if (through > FullTurn) {
      while ((before = window(m - 1)) > FullTurn) {
        --m;
        through = before;
      }
    } else {
      do {
        if (m == last) return through < FullTurn - Margin ? 0 : FindInstPeriod(l, deltaPhase);
        before = through;
        through = window(++m);
      } while (through <= FullTurn);
    }
    if (through - FullTurn <= Margin || FullTurn - before <= Margin) {
      return FindInstPeriod(l, deltaPhase);
    }
    guess_ = m;
    return m;
  }

 private:
  static constexpr double Unit = 4503599627370496.0;  // 2^52
  static constexpr std::uint64_t FullTurn = std::uint64_t{360} << 52;
  static constexpr std::uint64_t Margin = std::uint64_t{1} << 14;  // 2^-38, twice the bound
  static constexpr int32_t RingMask = 63;  // the ring holds the last 64 running sums

  // sums_[b & 63]: the phase changes of bars 0 to b, in units of 2^-52,
  // modulo 2^64. The zeros stand for the warm-up bars and for bar -1.
  std::uint64_t sums_[RingMask + 1] = {};
  int32_t lastNan_ = -PeriodWindow;  // the last bar whose change was NaN
  int32_t guess_ = 6;                // where the last crossing was found
};

}  // namespace cycleperiod

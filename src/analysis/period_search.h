// The search for the instantaneous period: the position at which the
// running sum of the phase changes, newest first, passes 360 degrees.
#pragma once

#include <cstddef>
#include <cstdint>

#include "analysis/measurement.h"
#include "platform/branch_hints.h"

namespace cycleperiod {

// The sequential search: the position m (counted from bar l back) of the
// phase change that carries the running sum of deltaPhase[l],
// deltaPhase[l-1], ... past 360, each addition rounded to double; 0 when the
// sum does not pass 360 within the window or before bar 0. A NaN change
// makes the sum NaN, which never passes.
template <class Series>
inline int32_t FindInstPeriod(int32_t l, const Series& deltaPhase) {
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
// the sequential search. PeriodSearch.AgreesWithTheSequentialSum* test it.
class PeriodSearch {
 public:
  // Adds bar l's phase change, delta = deltaPhase[l], then finds bar l's
  // position. Bars are given in increasing order from 7; the newest bar may
  // be given again after Restore of the Checkpoint saved before it. Only l modulo
  // 64, and whether l is below 50, matter.
  template <class Series>
  int32_t Find(int32_t l, double delta, const Series& deltaPhase) {
    return FindFrom(guess_, l, delta, deltaPhase);
  }

  // Find, starting from `guess`, where a crossing was found before, and
  // leaving there the crossing it finds. Any guess gives the same position
  // (the exact sums decide it); a nearer one gives it sooner.
  template <class Series>
  int32_t FindFrom(std::ptrdiff_t& guess, int32_t l, double delta, const Series& deltaPhase) {
    std::uint64_t units = 0;
    if (CYCLEPERIOD_USUALLY(delta == delta)) {
      units = static_cast<std::uint64_t>(static_cast<std::int64_t>(delta * Unit));
    } else {
      slowBars_ = PeriodWindow;  // the windows that hold this NaN
    }
    // Each running sum is kept twice, 64 places apart, so that the 51
    // before it are always found below it.
    const std::size_t at = (static_cast<std::uint32_t>(l) & RingMask) + RingSize;
    const std::uint64_t sum = sums_[at - 1] + units;
    sums_[at] = sum;
    sums_[at - RingSize] = sum;
    if (CYCLEPERIOD_RARELY(slowBars_ > 0)) {
      --slowBars_;
      return FindNearStart(guess, l, deltaPhase);
    }

    // Most bars find the crossing within two positions of the previous
    // bar's: S(m) = sum - below[-m], the sum of positions 0 to m, is taken
    // at five positions around it at once, and the count of those still at
    // most 360 places the crossing without a branch on the data.
    const std::uint64_t* const below = sums_ + at - 1;
    const std::ptrdiff_t centred = guess - Probes / 2;
    const std::ptrdiff_t base = centred < LowestBase    ? LowestBase
                                : centred > HighestBase ? HighestBase
                                                        : centred;
    const std::uint64_t* const probed = below - base;
    std::ptrdiff_t k = 0;
    for (std::ptrdiff_t i = 0; i < Probes; ++i) k += sum - probed[-i] <= FullTurn;
    if (CYCLEPERIOD_USUALLY(k > 0 && k < Probes)) {
      const std::ptrdiff_t c = base + k;
      const std::uint64_t through = sum - probed[-k];
      const std::uint64_t before = sum - probed[1 - k];
      if (CYCLEPERIOD_RARELY(through - FullTurn <= Margin || FullTurn - before <= Margin)) {
        return FindInstPeriod(l, deltaPhase);
      }
      guess = c;
      return static_cast<int32_t>(c);
    }

    // Otherwise the crossing lies below the five, or above them: walk on
    // from the nearest of them to the position where the exact sum passes
    // 360: `through` is the sum of positions 0 to m, `before` that of
    // positions 0 to m - 1.
    std::ptrdiff_t m = k == 0 ? base : base + Probes - 1;
    std::uint64_t through = sum - *(below - m);
    std::uint64_t before;
    if (through > FullTurn) {
      while ((before = sum - *(below - (m - 1))) > FullTurn) {
        --m;
        through = before;
      }
    } else {
      do {
        if (m == PeriodWindow - 1)
          return through < FullTurn - Margin ? 0 : FindInstPeriod(l, deltaPhase);
        before = through;
        ++m;
        through = sum - *(below - m);
      } while (through <= FullTurn);
    }
    if (through - FullTurn <= Margin || FullTurn - before <= Margin) {
      return FindInstPeriod(l, deltaPhase);
    }
    guess = m;
    return static_cast<int32_t>(m);
  }

  // Find depends on a bar's number l only modulo this, and on whether l is
  // below PeriodWindow - 1.
  static constexpr int32_t BarCycle = 64;

  // What a revision of the newest bar restores before giving it again (the
  // running sums below it are left as they were).
  struct Checkpoint {
    int32_t slowBars;
    std::ptrdiff_t guess;
  };
  Checkpoint Save() const { return {slowBars_, guess_}; }
  void Restore(const Checkpoint& checkpoint) {
    slowBars_ = checkpoint.slowBars;
    guess_ = checkpoint.guess;
  }

 private:
  static constexpr double Unit = 4503599627370496.0;  // 2^52
  static constexpr std::uint64_t FullTurn = std::uint64_t{360} << 52;
  static constexpr std::uint64_t Margin = std::uint64_t{1} << 14;  // 2^-38, twice the bound
  static constexpr std::size_t RingSize = BarCycle;                // the last 64 running sums
  static constexpr std::uint32_t RingMask = RingSize - 1;

  // The positions taken at once around the last crossing.
  static constexpr std::ptrdiff_t Probes = 5;
  // The crossing lies at position 6 or later: six changes of at most 60
  // degrees total at most 360, which does not pass. So the probes start no
  // lower than position 5, where a crossing at 6 falls among them, and end
  // no higher than the window's last position.
  static constexpr std::ptrdiff_t FirstCrossing =
      static_cast<std::ptrdiff_t>(360.0 / MaxPhaseChange);
  static constexpr std::ptrdiff_t LowestBase = FirstCrossing - 1;
  static constexpr std::ptrdiff_t HighestBase = PeriodWindow - Probes;

  // The exactness argument above, checked: every change is a multiple of
  // 2^-52 (at least 1) below 2^6, whole windows stay below 2^12, partial
  // sums near the crossing below 512, and a window fits the ring.
  static_assert(MinPhaseChange >= 1.0 && MaxPhaseChange < 64.0);
  static_assert(MaxPhaseChange * PeriodWindow < 4096.0);
  static_assert(360.0 + MaxPhaseChange < 512.0);
  static_assert(PeriodWindow < static_cast<int32_t>(RingSize));

  // The bars whose window reaches below bar 0 or holds a NaN: the
  // sequential search, which they need seldom enough.
  template <class Series>
  int32_t FindNearStart(std::ptrdiff_t& guess, int32_t l, const Series& deltaPhase) {
    const int32_t found = FindInstPeriod(l, deltaPhase);
    if (found != 0) guess = found;
    return found;
  }

  // sums_[(b & 63) + 64] and sums_[b & 63]: the phase changes of bars 0 to
  // b, in units of 2^-52, modulo 2^64. The zeros stand for the warm-up bars.
  std::uint64_t sums_[2 * RingSize] = {};
  // The bars still to come whose window reaches below bar 0 (bars 7 to 49)
  // or holds a NaN.
  int32_t slowBars_ = PeriodWindow - 1 - WarmUpBars;
  std::ptrdiff_t guess_ = FirstCrossing;  // where the last crossing was found
};

}  // namespace cycleperiod

// Phase, phase change, and the instantaneous and smoothed cycle period.
#include "analysis/phase_period.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <iterator>
#include <limits>
#include <random>
#include <tuple>
#include <vector>

#include "analysis/arctangent_table.h"
#include "analysis/components.h"
#include "analysis/outputs.h"
#include "analysis/phase_over_bars.h"
#include "test_support.h"

namespace cycleperiod::test {
namespace {

// The stages that follow the components, run on components a test sets.
constexpr StageSet PhaseAndPeriod = Needs({Stage::Phase, Stage::Period});

// A work set of flat prices run up to bar `Bar` - 1, so that every series
// holds final values there; the tests then set up bar `Bar` and step it.
class PhaseStep : public ::testing::Test {
 protected:
  static constexpr int32_t Bar = 80;

  PhaseStep() : bars_(Flat(Bar + 1, 10.5F, 9.5F)), w(bars_.w) { bars_.Measure(WarmUpBars, Bar); }

  // Steps bar l with the component pairs of bars l - 1 and l.
  void StepWith(int32_t l, double i1, double q1, double i0, double q0) {
    w.InPhase[l - 1] = i1;
    w.Quadrature[l - 1] = q1;
    w.InPhase[l] = i0;
    w.Quadrature[l] = q0;
    bars_.Measure<PhaseAndPeriod>(l, l + 1);
  }

  Bars bars_;
  WorkSet& w;
};

TEST_F(PhaseStep, QuadrantOfTheCurrentPair) {
  struct Case {
    double i1, q1, i0, q0, phase;
  };
  const Case cases[] = {
      {1, 1, 1, 1, 45.0000000013},
      {-1, 1, -1, 1, 134.9999999987},
      {-1, -1, -1, -1, 225.0000000013},
      {1, -1, 1, -1, 314.9999999987},
      {-1, 0, -1, 0, 0},
      {0, 1, 0, 1, 0},  // a zero component, a zero sum
      {1, 1, -1, 1, 180},
      {-1, -1, 1, -1, 360},  // zero in-phase sum
  };
  for (const Case& c : cases) {
    StepWith(Bar, c.i1, c.q1, c.i0, c.q0);
    EXPECT_NEAR(w.Phase[Bar], c.phase, 5e-11)
        << c.i1 << "," << c.q1 << " -> " << c.i0 << "," << c.q0;
  }
}

TEST(PhaseChange, PassageThroughZeroAndLimits) {
  struct Case {
    double previous, current, delta;
  };
  const Case cases[] = {
      {50, 32, 18},  {10, 350, 20},  // passage down through 0
      {80, 300, 60},                 // passage gives 140, lowered to 60
      {90, 350, 1},  {10, 270, 1},   // the thresholds are strict
      {350, 10, 60}, {40, 40, 1},   {40, 39.5, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PhaseChange(c.previous, c.current), c.delta) << c.previous << " -> " << c.current;
  }
  EXPECT_TRUE(std::isnan(PhaseChange(std::nan(""), 10.0)));
  EXPECT_TRUE(std::isnan(PhaseChange(10.0, std::nan(""))));
}

TEST(InstPeriod, WindowsOfEqualTerms) {
  struct Case {
    double delta, period;
  };
  const Case cases[] = {
      {18, 20},  // 20 terms total exactly 360, which does not pass
      {60, 6},  {45, 8},
      {40, 9},  {360.0 / 7, 6},  // the rounded sum of seven terms lies just above 360
      {7, 0},                    // 51 terms total 357: no value
  };
  for (const Case& c : cases) {
    const std::vector<double> deltas(60, c.delta);
    EXPECT_EQ(FindInstPeriod(59, deltas.data()), c.period) << "delta " << c.delta;
  }
}

TEST(InstPeriod, ShortWindowReadsDownToBarZeroOnly) {
  std::vector<double> deltas(14, 0.0);
  for (size_t l = WarmUpBars; l < 14; ++l) deltas[l] = 60.0;
  EXPECT_EQ(FindInstPeriod(12, deltas.data()), 0.0);  // six terms of 60: exactly 360
  EXPECT_EQ(FindInstPeriod(13, deltas.data()), 6.0);
  // A NaN change keeps every window that holds it from passing.
  deltas[10] = std::nan("");
  EXPECT_EQ(FindInstPeriod(13, deltas.data()), 0.0);
}

TEST(PhaseAndPeriod, SmoothingFromZeroThenHold) {
  // Zero components give phase 0, so a previous phase of d gives a change
  // of exactly d. Changes of 18 from bar 7 on: with the warm-up zeros below
  // them, no window passes 360 before bar 27, where 21 terms total 378.
  Bars bars(Flat(120, 10.5F, 9.5F));
  ASSERT_TRUE(bars.ok());
  WorkSet& w = bars.w;
  const auto step = [&bars, &w](int32_t l, double change) {
    w.InPhase[l] = w.Quadrature[l] = 0.0;
    w.Phase[l - 1] = change;
    bars.Measure<PhaseAndPeriod>(l, l + 1);
  };
  for (int32_t l = WarmUpBars; l < 27; ++l) {
    step(l, 18.0);
    ASSERT_EQ(w.InstPeriod[l], 0.0);
    ASSERT_EQ(w.SmoothPeriod[l], 0.0);
  }
  const double smooth[] = {5, 8.75, 11.5625, 13.671875};
  for (int32_t k = 0; k < 4; ++k) {
    step(27 + k, 18.0);
    EXPECT_EQ(w.InstPeriod[27 + k], 20.0);
    EXPECT_EQ(w.SmoothPeriod[27 + k], smooth[k]);
  }
  // Changes of 7 degrees: the period grows while the changes of 18 leave
  // the window, to 50; then 51 terms total 357, and 50 is held.
  for (int32_t l = 31; l < 120; ++l) step(l, 7.0);
  EXPECT_EQ(FindInstPeriod(119, w.DeltaPhase), 0.0);
  EXPECT_EQ(w.InstPeriod[119], 50.0);
}

TEST(PhaseAndPeriod, FlatPricesHaveNoCycle) {
  const Prices p = Flat(100, 10.5F, 9.5F);
  const std::vector<float> phase = Call(p, Phase), delta = Call(p, DeltaPhase);
  const std::vector<float> inst = Call(p, InstPeriod), smooth = Call(p, SmoothPeriod);
  for (size_t l = WarmUpBars; l < 100; ++l) {
    EXPECT_EQ(phase[l], 0.0F);
    EXPECT_EQ(delta[l], 1.0F);
    EXPECT_EQ(inst[l], 0.0F);
    EXPECT_EQ(smooth[l], 0.0F);
  }
}

TEST(PhaseAndPeriod, EarlyBarsForAnyPrices) {
  for (uint32_t seed : {1U, 2U, 3U}) {
    const Prices p = Noisy(40, seed);
    const std::vector<float> phase = Call(p, Phase), delta = Call(p, DeltaPhase);
    const std::vector<float> inst = Call(p, InstPeriod), smooth = Call(p, SmoothPeriod);
    for (size_t l : {size_t{WarmUpBars}, size_t{WarmUpBars + 1}}) {
      EXPECT_EQ(phase[l], 0.0F);
      EXPECT_EQ(delta[l], 1.0F);
    }
    // A period found at bar l is at most l - 7, and at least 6.
    for (size_t l = WarmUpBars; l <= 13; ++l) {
      EXPECT_EQ(inst[l], 0.0F);
      EXPECT_EQ(smooth[l], 0.0F);
    }
  }
}

TEST(PhaseAndPeriod, SineOfPeriod20IsMeasuredNear20) {
  const Prices p = Sine(150);
  const std::vector<float> inst = Call(p, InstPeriod), smooth = Call(p, SmoothPeriod);
  for (size_t l = WarmUpBars; l < 27; ++l) ASSERT_EQ(inst[l], 0.0F) << "bar " << l;
  EXPECT_EQ(inst[27], 16.0F);
  EXPECT_EQ(smooth[27], 4.0F);
  for (size_t l = 40; l < 150; ++l) {
    EXPECT_TRUE(inst[l] == 19.0F || inst[l] == 20.0F) << "bar " << l << ": " << inst[l];
    EXPECT_GE(smooth[l], 19.1F);
    EXPECT_LE(smooth[l], 20.0F);
  }
}

// A NaN price makes the quadrature sum NaN at once, and with it the phase;
// once the in-phase sum is NaN too, it counts as no sum: phase 0, change 1.
// The windows holding the NaN changes find nothing, later ones pass no
// more, and the period is held.
TEST(PhaseAndPeriod, NanPricesKeepTheValuesInRange) {
  Prices p = Sine(200);
  p.high[100] = std::numeric_limits<float>::quiet_NaN();
  const std::vector<float> phase = Call(p, Phase), delta = Call(p, DeltaPhase);
  const std::vector<float> inst = Call(p, InstPeriod), smooth = Call(p, SmoothPeriod);
  for (size_t l = WarmUpBars; l < 200; ++l) {
    EXPECT_TRUE(std::isnan(phase[l]) || (phase[l] >= 0 && phase[l] <= 360)) << l;
    EXPECT_TRUE(std::isnan(delta[l]) || (delta[l] >= 1 && delta[l] <= 60)) << l;
    EXPECT_TRUE(inst[l] == 0 || (inst[l] >= 6 && inst[l] <= 50 && inst[l] == std::floor(inst[l])));
    EXPECT_TRUE(smooth[l] >= 0 && smooth[l] <= 50) << l;
  }
  EXPECT_TRUE(std::isnan(phase[100]));
  EXPECT_TRUE(std::isnan(delta[101]));
  EXPECT_EQ(phase[150], 0.0F);
  EXPECT_EQ(delta[150], 1.0F);
  for (size_t l = 110; l < 200; ++l) EXPECT_EQ(inst[l], inst[106]) << "bar " << l;
}

// The period search of the bar step against the sequential sum.
// The step's answer must equal it on every bar, held value included.
void ExpectSequentialPeriods(const WorkSet& w, int32_t l, double& held) {
  const double found = FindInstPeriod(l, w.DeltaPhase);
  if (found != 0.0) held = found;
  ASSERT_EQ(w.InstPeriod[l], held) << "bar " << l;
}

// Millions of bars of chosen phase changes: exact ties (18, 40, 45, 60 and
// 360/7 degrees), values one rounding away from them, steady cycles with
// noise, random changes, and NaNs, in stretches of a few hundred bars.
TEST(PeriodSearch, AgreesWithTheSequentialSumOnChosenChanges) {
  constexpr int32_t count = 3'000'000;
  Bars bars(Flat(count, 10.5F, 9.5F));
  ASSERT_TRUE(bars.ok());
  WorkSet& w = bars.w;
  std::mt19937_64 random(20240611);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  const double ties[] = {18, 40, 45, 60, 360.0 / 7, 7, 1, 20, 24, 30, 36, 360.0 / 11, 360.0 / 13};
  double tie = 18, cycle = 20;
  int regime = 0;
  double held = 0.0;
  PeriodSearch fromAnyGuess;
  for (int32_t l = WarmUpBars; l < count; ++l) {
    if (l % 300 == 0) {
      regime = static_cast<int>(random() % 5);
      tie = ties[random() % std::size(ties)];
      cycle = 6 + 44 * unit(random);
    }
    double change = tie;
    switch (regime) {
      case 1:
        change = std::nextafter(tie, unit(random) < 0.5 ? 0.0 : 100.0);
        break;
      case 2:
        change = 1 + 59 * unit(random);
        break;
      case 3:
        change = 360 / cycle + 0.5 * (unit(random) - 0.5);
        break;
      case 4:
        change = ties[random() % std::size(ties)];
        break;
      default:
        break;
    }
    if (unit(random) < 0.0005) change = std::nan("");
    change = std::min(60.0, std::max(1.0, change));
    // Zero components give phase 0, so the change is the previous phase.
    w.InPhase[l] = w.Quadrature[l] = 0.0;
    w.Phase[l - 1] = change;
    bars.Measure<PhaseAndPeriod>(l, l + 1);
    ASSERT_TRUE(std::isnan(change) ? std::isnan(w.DeltaPhase[l]) : w.DeltaPhase[l] == change);
    ExpectSequentialPeriods(w, l, held);
    // Started from any guess, the search finds the same position.
    std::ptrdiff_t guess = static_cast<std::ptrdiff_t>(random() % PeriodWindow);
    ASSERT_EQ(fromAnyGuess.FindFrom(guess, l, w.DeltaPhase[l], w.DeltaPhase),
              FindInstPeriod(l, w.DeltaPhase))
        << "bar " << l;
  }
}

TEST(PeriodSearch, AgreesWithTheSequentialSumOnPrices) {
  for (uint32_t seed : {1U, 2U}) {
    const Prices p = Noisy(1'000'000, seed);
    Bars bars(p);
    ASSERT_TRUE(bars.ok());
    double held = 0.0;
    bars.Measure(WarmUpBars, p.count());
    for (int32_t l = WarmUpBars; l < p.count(); ++l) ExpectSequentialPeriods(bars.w, l, held);
  }
}

// The phase stage's two kernels give the same bits on components whose
// ratios take every path of the arctangent (the series below 1/8, each
// step of the table and its edges, the reflection from 64 up, infinities
// and NaN), in every quadrant, with zero and NaN in-phase sums; and the
// four-lane kernel does on every offset of its lanes and with leftover bars.
TEST(PhaseOverBars, BothKernelsGiveTheSameBits) {
#if CYCLEPERIOD_AVX2_KERNELS
  if (!__builtin_cpu_supports("avx2")) GTEST_SKIP() << "no AVX2 on this processor";
  const double inf = HUGE_VAL, nan = std::numeric_limits<double>::quiet_NaN();
  std::vector<double> ratios = {0.0,
                                DBL_TRUE_MIN,
                                1e-310,
                                1e-200,
                                1e-5,
                                0.1,
                                1.0,
                                1e10,
                                1e300,
                                DBL_MAX,
                                inf,
                                nan,
                                0.125,
                                64.0,
                                std::nextafter(0.125, 0.0),
                                std::nextafter(0.125, 1.0),
                                std::nextafter(64.0, 0.0),
                                std::nextafter(64.0, inf)};
  // Every step of the table: its first value, its midpoint, its last, and
  // values drawn within it; and values drawn over the series' range and
  // the reflection's, where a slip in a path's operations shows.
  std::mt19937_64 random(2026);
  const auto fromBits = [](uint64_t bits) {
    double x;
    std::memcpy(&x, &bits, sizeof x);
    return x;
  };
  constexpr uint64_t stepWidth = uint64_t{1} << ArctangentStepShift;
  for (std::size_t row = 0; row <= std::size(ArctangentTable); ++row) {
    const uint64_t start = (row + uint64_t{ArctangentFirstStep}) << ArctangentStepShift;
    for (const uint64_t bits : {start, start + stepWidth / 2, start - 1}) {
      ratios.push_back(fromBits(bits));
    }
    for (int k = 0; k < 16; ++k) ratios.push_back(fromBits(start + random() % stepWidth));
  }
  std::uniform_real_distribution<double> below(-1074.0, -3.0), above(6.0, 1024.0);
  for (int k = 0; k < 2000; ++k) {
    ratios.push_back(std::exp2(below(random)));
    ratios.push_back(std::min(std::exp2(above(random)), DBL_MAX));
  }
  // Each ratio in the four quadrants: a bar of zero components, then one
  // of (+-1, +-ratio), so that both bars' sums give the ratio exactly.
  std::vector<double> inPhase(2, 0.0), quadrature(2, 0.0);
  for (const double x : ratios) {
    for (const double i : {1.0, -1.0}) {
      for (const double q : {x, -x}) {
        inPhase.insert(inPhase.end(), {0.0, i});
        quadrature.insert(quadrature.end(), {0.0, q});
      }
    }
  }
  // Then components drawn from special values and spread magnitudes, whose
  // sums are zero, NaN or infinite and whose ratios overflow and underflow.
  const double specials[] = {0.0,    -0.0,    1.0,      -1.0, 1e-310, -1e-310, 1e300,
                             -1e300, DBL_MAX, -DBL_MAX, inf,  -inf,   nan};
  std::uniform_real_distribution<double> exponent(-300.0, 300.0), sign(-1.0, 1.0);
  for (int k = 0; k < 8000; ++k) {
    const auto draw = [&] {
      return random() % 4 == 0 ? specials[random() % std::size(specials)]
                               : sign(random) * std::pow(10.0, exponent(random) * (k % 3 == 0));
    };
    inPhase.push_back(draw());
    quadrature.push_back(draw());
  }
  const auto count = static_cast<int32_t>(inPhase.size());
  std::vector<double> portable(inPhase.size()), lanes(inPhase.size());
  PhaseOverBarsPortable(1, count, inPhase.data(), quadrature.data(), portable.data());
  for (int32_t offset = 1; offset <= 4; ++offset) {
    std::fill(lanes.begin(), lanes.end(), 0.0);
    PhaseOverBarsPortable(1, offset, inPhase.data(), quadrature.data(), lanes.data());
    // In uneven pieces, so that four-bar groups and leftover bars both occur.
    for (int32_t begin = offset, end; begin < count; begin = end) {
      end = std::min(count, begin + 1 + (begin * 7) % 29);
      PhaseOverBarsAvx2(begin, end, inPhase.data(), quadrature.data(), lanes.data());
    }
    for (int32_t l = 1; l < count; ++l) {
      const auto i = static_cast<std::size_t>(l);
      ASSERT_EQ(Bits(lanes[i]), Bits(portable[i]))
          << "Phase at bar " << l << " from " << inPhase[i - 1] << "," << quadrature[i - 1]
          << " -> " << inPhase[i] << "," << quadrature[i] << ", lanes from " << offset;
    }
  }

  // The form that also gives the ratio and its angle (a stream's block):
  // the same bits from both kernels, the ratio and angle of selectors 8 and
  // 10, and the phase above.
  using Series = std::vector<double>;
  Series phase(inPhase.size()), ratio(inPhase.size()), angle(inPhase.size());
  PhaseAndRatioOverBarsPortable(1, count, inPhase.data(), quadrature.data(), phase.data(),
                                ratio.data(), angle.data());
  struct {
    const double* InPhase;
    const double* Quadrature;
  } bars{inPhase.data(), quadrature.data()};
  for (int32_t l = 1; l < count; ++l) {
    const auto i = static_cast<std::size_t>(l);
    ASSERT_EQ(Bits(ratio[i]), Bits(OutputAt<PhaseRatio>(l, bars))) << "ratio at bar " << l;
    ASSERT_EQ(Bits(angle[i]), Bits(OutputAt<PhaseAngle>(l, bars))) << "angle at bar " << l;
    if (!std::isnan(phase[i])) {
      ASSERT_EQ(Bits(phase[i]), Bits(portable[i])) << "phase at bar " << l;
    }
  }
  for (int32_t offset = 1; offset <= 4; ++offset) {
    Series lanePhase(inPhase.size()), laneRatio(inPhase.size()), laneAngle(inPhase.size());
    PhaseAndRatioOverBarsPortable(1, offset, inPhase.data(), quadrature.data(), lanePhase.data(),
                                  laneRatio.data(), laneAngle.data());
    for (int32_t begin = offset, end; begin < count; begin = end) {
      end = std::min(count, begin + 1 + (begin * 5) % 23);
      PhaseAndRatioOverBarsAvx2(begin, end, inPhase.data(), quadrature.data(), lanePhase.data(),
                                laneRatio.data(), laneAngle.data());
    }
    for (const auto& [inLanes, one, name] :
         {std::tuple{&lanePhase, &phase, "phase"}, std::tuple{&laneRatio, &ratio, "ratio"},
          std::tuple{&laneAngle, &angle, "angle"}}) {
      for (int32_t l = 1; l < count; ++l) {
        const auto i = static_cast<std::size_t>(l);
        ASSERT_EQ(Bits((*inLanes)[i]), Bits((*one)[i]))
            << name << " at bar " << l << ", lanes from " << offset;
      }
    }
  }
#else
  GTEST_SKIP() << "no AVX2 kernel in this build";
#endif
}

// The phase change's two kernels give the same bits on phases at and around
// the edges of the passage through 0 (90 and 270), changes at and beyond
// both limits, and NaN.
TEST(PhaseOverBars, BothPhaseChangeKernelsGiveTheSameBits) {
#if CYCLEPERIOD_AVX2_KERNELS
  if (!__builtin_cpu_supports("avx2")) GTEST_SKIP() << "no AVX2 on this processor";
  std::vector<double> chosen = {0.0,   -0.0,  1.0,   59.0,
                                60.0,  61.0,  90.0,  270.0,
                                300.0, 330.0, 360.0, std::numeric_limits<double>::quiet_NaN()};
  for (const double edge : {1.0, 60.0, 90.0, 270.0, 300.0}) {
    chosen.push_back(std::nextafter(edge, 0.0));
    chosen.push_back(std::nextafter(edge, 400.0));
  }
  std::mt19937 random(7);
  std::uniform_real_distribution<double> anywhere(0.0, 360.0);
  std::vector<double> phase;
  for (int k = 0; k < 20000; ++k) {
    phase.push_back(random() % 2 == 0 ? chosen[random() % chosen.size()] : anywhere(random));
  }
  const auto count = static_cast<int32_t>(phase.size());
  std::vector<double> portable(phase.size()), lanes(phase.size());
  PhaseChangeOverBarsPortable(1, count, phase.data(), portable.data());
  for (int32_t begin = 1, end; begin < count; begin = end) {
    end = std::min(count, begin + 1 + (begin * 7) % 29);
    PhaseChangeOverBarsAvx2(begin, end, phase.data(), lanes.data());
  }
  for (int32_t l = 1; l < count; ++l) {
    const auto i = static_cast<std::size_t>(l);
    ASSERT_EQ(Bits(lanes[i]), Bits(portable[i]))
        << "DeltaPhase at bar " << l << " from " << phase[i - 1] << " to " << phase[i];
  }
#else
  GTEST_SKIP() << "no AVX2 kernel in this build";
#endif
}

}  // namespace
}  // namespace cycleperiod::test

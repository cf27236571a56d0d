// The signal-to-noise measure, selector 4.
#include "analysis/signal_to_noise.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>
#include <vector>

#include "analysis/components.h"
#include "test_support.h"

namespace cycleperiod::test {
namespace {

// Figures given to seven significant digits: within half a unit of the last.
void ExpectFigure(float actual, double figure, const std::string& where) {
  const double digit = std::pow(10.0, std::floor(std::log10(std::fabs(figure))) - 6);
  EXPECT_NEAR(actual, figure, digit / 2) << where;
}

// Runs the bar steps of selector 4 over every bar; returns the outputs.
std::vector<float> StepAllBars(Bars& bars) {
  std::vector<float> result(static_cast<size_t>(bars.count()));
  bars.Measure<Needs({Stage::Components, Stage::SignalToNoise})>(WarmUpBars, bars.count());
  for (int32_t l = WarmUpBars; l < bars.count(); ++l) {
    result[static_cast<size_t>(l)] = static_cast<float>(bars.w.Snr[l]);
  }
  return result;
}

struct FigureCase {
  const char* name;
  Prices prices;
  std::vector<std::pair<size_t, double>> figures;
};

TEST(SignalToNoise, ReproducesTheReferenceFigures) {
  const FigureCase cases[] = {
      {"flat, range 1",
       Flat(13, 10.5F, 9.5F),
       {{7, -3.530150},
        {8, -7.454125},
        {9, -11.05769},
        {10, -14.17400},
        {11, -16.79338},
        {12, -18.95989}}},
      {"flat, 101 and 99", Flat(60, 101.0F, 99.0F), {{59, -34.12034}}},
      {"sine", Sine(101), {{7, -0.5932130}, {20, 5.142643}, {50, 6.732232}, {100, 6.723809}}},
  };
  for (const FigureCase& c : cases) {
    const std::vector<float> r = Call(c.prices, Snr);
    for (const auto& [bar, figure] : c.figures)
      ExpectFigure(r[bar], figure, std::string(c.name) + ", bar " + std::to_string(bar));
  }
  // A first range average of exactly 1: 0.25 * (10 log10(0.001) + 1.9).
  EXPECT_EQ(Call(Flat(8, 105.0F, 100.0F), Snr)[WarmUpBars], -7.025F);
  // Flat prices tend to 10 log10(0.001) + 1.9.
  EXPECT_NEAR(Call(Flat(400, 10.5F, 9.5F), Snr)[399], -28.1, 1e-5);
}

// Bars whose smoothed range is not above zero hold the previous measure.
TEST(SignalToNoise, ZeroRangeFromBar7HoldsTheStartingZero) {
  Prices p = Flat(50, 100.0F, 100.0F);
  for (size_t j = 0; j < 7; ++j) p.high[j] = 110.0F;  // warm-up ranges never enter
  const std::vector<float> r = Call(p, Snr);
  for (size_t l = WarmUpBars; l < 50; ++l) EXPECT_EQ(Bits(r[l]), 0U) << "bar " << l;
}

TEST(SignalToNoise, SwappedPricesFailTheGuardOnEveryBar) {
  const Prices p = Sine(60);
  std::vector<float> r(60);
  CyclePeriod(p.low.data(), p.high.data(), Snr, p.count(), r.data());
  for (size_t l = WarmUpBars; l < 60; ++l) EXPECT_EQ(Bits(r[l]), 0U) << "bar " << l;
}

TEST(SignalToNoise, OneInvertedBarHoldsThenTheSmoothingGoesOn) {
  Prices p = Flat(12, 105.0F, 100.0F);
  p.high[8] = 100.0F;
  p.low[8] = 104.0F;
  Bars bars(p);
  ASSERT_TRUE(bars.ok());
  const std::vector<float> r = StepAllBars(bars);
  const WorkSet& w = bars.w;
  EXPECT_EQ(w.RangeAvg[7], 1.0);
  EXPECT_EQ(w.RangeAvg[8], 0.0);
  EXPECT_EQ(w.Snr[8], w.Snr[7]);
  EXPECT_EQ(r[8], r[7]);
  EXPECT_EQ(w.RangeAvg[9], 1.0);
  EXPECT_NEAR(w.Snr[9], (10 * std::log10(w.PowerAvg[9]) + 1.9) * 0.25 + w.Snr[8] * 0.75, 1e-12);
}

TEST(SignalToNoise, NanPrices) {
  // In a computed bar: the range average is NaN from there on, and every
  // later bar holds the measure of the bar before the NaN.
  Prices late = Sine(60);
  late.low[20] = std::numeric_limits<float>::quiet_NaN();
  const std::vector<float> held = Call(late, Snr);
  for (size_t l = 20; l < 60; ++l) EXPECT_EQ(held[l], held[19]) << "bar " << l;

  // In a warm-up bar: the components turn NaN, the floored power does not.
  Prices early = Sine(60);
  early.high[3] = std::numeric_limits<float>::quiet_NaN();
  const std::vector<float> r = Call(early, Snr);
  for (size_t l = WarmUpBars; l < 60; ++l) EXPECT_FALSE(std::isnan(r[l])) << "bar " << l;
}

// After a positive range, bars without range shrink the range average by
// 0.8 a bar into the subnormals, where it comes to rest above zero. Its
// square lies far below the smallest double; the measure stays finite.
TEST(SignalToNoise, LongRunWithoutRangeStaysFinite) {
  Prices p = Flat(3400, 100.0F, 100.0F);
  for (size_t j = 0; j <= WarmUpBars; ++j) p.high[j] = 101.0F;
  Bars bars(p);
  ASSERT_TRUE(bars.ok());
  const std::vector<float> r = StepAllBars(bars);
  const double resting = 2 * std::numeric_limits<double>::denorm_min();
  EXPECT_GT(bars.w.RangeAvg[3331], resting);
  EXPECT_EQ(bars.w.RangeAvg[3332], resting);
  EXPECT_EQ(bars.w.RangeAvg[3399], resting);
  for (size_t l = WarmUpBars; l < 3400; ++l) ASSERT_TRUE(std::isfinite(r[l])) << "bar " << l;
  ExpectFigure(r[1660], 3183.910, "bar 1660");
  ExpectFigure(r[3399], 6432.004, "bar 3399");
}

// The scaled form agrees with the plain one where both can be taken, and
// is taken exactly where the plain one would lose bits.
TEST(SignalToNoise, ScaledDecibelsMatchThePlainForm) {
  for (double power : {0.001, 0.37, 1.0, 5e3, 1e200}) {
    for (double range : {1e-150, 3e-5, 0.2, 1.0, 7.5, 1e10}) {
      const double plain = 10.0 * std::log(power / (range * range)) / Ln10;
      EXPECT_NEAR(ScaledPowerRatioDecibels(power, range, power / (range * range)), plain,
                  1e-12 * std::fabs(plain) + 1e-13)
          << power << " over " << range << " squared";
    }
  }
  EXPECT_EQ(Ln10, std::log(10.0));
  const double tiny = std::numeric_limits<double>::denorm_min();
  EXPECT_NEAR(PowerRatioDecibels(0.001, tiny), 10 * std::log10(0.001) - 20 * std::log10(tiny),
              1e-9);
  EXPECT_NEAR(PowerRatioDecibels(1e300, DBL_MIN), 10 * (300 - 2 * std::log10(DBL_MIN)), 1e-9);
}

// The batch loop's two kernels of the stage, the portable one and the one
// with AVX2 lanes, give the same bits on the same bars: ratios near 1 and
// far from it, squares and ratios outside the normal range, ranges that are
// not positive, NaN and infinities; and so does the one-bar step.
TEST(SignalToNoise, BothKernelsGiveTheOneBarStepsBits) {
#if CYCLEPERIOD_AVX2_KERNELS
  if (!__builtin_cpu_supports("avx2")) GTEST_SKIP() << "no AVX2 on this processor";
  const int32_t count = 20000;
  std::vector<float> high(count), low(count);
  std::vector<double> inPhase(count), quadrature(count);
  uint32_t state = 2024;
  auto next = [&state] {
    state = state * 1664525U + 1013904223U;
    return static_cast<double>(state >> 8) / 16777216.0;  // [0, 1)
  };
  const double specials[] = {
      0.0, -0.0, std::numeric_limits<double>::quiet_NaN(), HUGE_VAL, -HUGE_VAL, 1e-310, 1e300};
  for (int32_t l = 0; l < count; ++l) {
    // Stretches of steady power against steady range put the ratio near 1;
    // spread magnitudes reach the edges of the exponent range.
    const int32_t stretch = (l / 500) % 4;
    const double magnitude = stretch == 0 ? 1.0 : std::pow(10.0, 300 * (next() - 0.5));
    const double mid = 100.0 + next();
    const double half = stretch == 1 ? 0.0 : stretch == 2 ? magnitude * (next() - 0.2) : 0.5;
    high[size_t(l)] = static_cast<float>(mid + half);
    low[size_t(l)] = static_cast<float>(mid - half);
    inPhase[size_t(l)] = stretch == 0 ? 0.9 + 0.2 * next() : magnitude * (next() - 0.5);
    quadrature[size_t(l)] = stretch == 0 ? 0.1 * next() : magnitude * (next() - 0.5);
    if (l % 211 == 0) inPhase[size_t(l)] = specials[size_t(l / 211) % std::size(specials)];
    if (l % 307 == 0) high[size_t(l)] = static_cast<float>(specials[size_t(l / 307) % 7]);
  }
  // Bars 0 to 6 as the warm-up leaves them; the rest written by each kernel.
  struct Series {
    std::vector<double> range, power, snr;
  };
  Series portable{std::vector<double>(count), std::vector<double>(count),
                  std::vector<double>(count)};
  Series lanes = portable, oneBar = portable;
  SignalToNoiseOverBarsPortable(WarmUpBars, count, high.data(), low.data(), inPhase.data(),
                                quadrature.data(), portable.range.data(), portable.power.data(),
                                portable.snr.data());
  // In uneven pieces, so that four-bar groups and leftover bars both occur.
  for (int32_t begin = WarmUpBars, end; begin < count; begin = end) {
    end = std::min(count, begin + 1 + (begin * 7) % 13);
    SignalToNoiseOverBarsAvx2(begin, end, high.data(), low.data(), inPhase.data(),
                              quadrature.data(), lanes.range.data(), lanes.power.data(),
                              lanes.snr.data());
  }
  struct OneBarState {
    const double* InPhase;
    const double* Quadrature;
    double* RangeAvg;
    double* PowerAvg;
    double* Snr;
  } w{inPhase.data(), quadrature.data(), oneBar.range.data(), oneBar.power.data(),
      oneBar.snr.data()};
  // A bar at a time, as a stream's step stores the measure.
  for (int32_t l = WarmUpBars; l < count; ++l) {
    const size_t i = size_t(l);
    StoreSignalToNoise<false>(l, AveragesOf(l, high[i], low[i], inPhase[i], quadrature[i], w), w);
  }
  // Bits, every NaN as one: the sign of the NaN that an invalid operation
  // gives (an infinite range against its opposite) depends on the order in
  // which the compiler placed the operands, and no value shows it.
  const auto valueBits = [](double v) { return std::isnan(v) ? 0x7FF8000000000000U : Bits(v); };
  int32_t nearOne = 0;
  for (int32_t l = WarmUpBars; l < count; ++l) {
    const size_t i = size_t(l);
    const double x = portable.power[i] / (portable.range[i] * portable.range[i]);
    nearOne += x >= 15.0 / 16 && x < 17.0 / 16;
    for (const Series* other : {&lanes, &oneBar}) {
      ASSERT_EQ(valueBits(other->range[i]), valueBits(portable.range[i]))
          << "RangeAvg at bar " << l;
      ASSERT_EQ(valueBits(other->power[i]), valueBits(portable.power[i]))
          << "PowerAvg at bar " << l;
      ASSERT_EQ(valueBits(other->snr[i]), valueBits(portable.snr[i])) << "Snr at bar " << l;
    }
  }
  EXPECT_GT(nearOne, 100) << "the fixture reaches the logarithm's series near 1";
#else
  GTEST_SKIP() << "no AVX2 kernel in this build";
#endif
}

}  // namespace
}  // namespace cycleperiod::test

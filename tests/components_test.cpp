// The median, the detrending and the two components.
#include "analysis/components.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "test_support.h"

namespace cycleperiod::test {
namespace {

// Runs only the Components stage, over every bar from WarmUpBars to the end, in the same block
// form the batch call uses.
void RunComponents(Bars& bars) {
  bars.Measure<StageBit(Stage::Components)>(WarmUpBars, bars.count());
}

// On these rising prices the median is exactly 9 + l and the detrended value a constant 7. The
// first bars of both recursions are then checked against fixed values, and the last bar against
// where they settle.
TEST(Components, RisingPricesFollowTheFilterRecursions) {
  Bars bars(Rising(300));
  ASSERT_TRUE(bars.ok());
  RunComponents(bars);
  const WorkSet& w = bars.w;

  for (int32_t l = WarmUpBars; l < 300; ++l) {
    ASSERT_EQ(w.Median[l], 9.0 + l);
    ASSERT_EQ(w.Detrend[l], 7.0);
  }
  const double inPhase[] = {0,       0,           -5.55625,    -5.55625,
                            3.19375, -0.33446875, -0.33446875, 5.22178125};
  // Within the rounding of the recursions' cancellations.
  for (int32_t k = 0; k < 8; ++k)
    EXPECT_NEAR(w.InPhase[WarmUpBars + k], inPhase[k], 1e-12) << "bar " << WarmUpBars + k;
  // The expected values carry nine decimals, so the tolerance here is 1e-9 rather than 1e-12.
  const double quadrature[] = {-2.366, -2.366, 3.834292, 3.834292, 5.929990696, 5.929990696};
  for (int32_t k = 0; k < 6; ++k)
    EXPECT_NEAR(w.Quadrature[WarmUpBars + k], quadrature[k], 1e-9) << "bar " << WarmUpBars + k;

  // Both recursions settle: InPhase at 1.25 and Quadrature at 1 times Detrend.
  EXPECT_EQ(static_cast<float>(w.InPhase[299]), 8.75F);
  // Settling gives 1.25 x 7 = 8.75 and 1 x 7 = 7. Comparing in single precision absorbs the
  // recursions' last rounding.
  EXPECT_EQ(static_cast<float>(w.Quadrature[299]), 7.0F);
}

// Bits(...) == 0 demands positive zero exactly: neither a negative zero nor a tiny residue from
// the filters may appear.
TEST(Components, FlatPricesGiveExactZeros) {
  Bars bars(Flat(60, 10.5F, 9.5F));
  ASSERT_TRUE(bars.ok());
  RunComponents(bars);
  for (int32_t l = WarmUpBars; l < 60; ++l) {
    ASSERT_EQ(Bits(bars.w.Detrend[l]), 0U);
    ASSERT_EQ(Bits(bars.w.InPhase[l]), 0U);
    ASSERT_EQ(Bits(bars.w.Quadrature[l]), 0U);
  }
}

// The prices sit near the single-precision maximum. Sums of two such prices exceed it, but the
// median and the stages are computed in double, where they fit.
TEST(Components, PricesNearTheSinglePrecisionMaximumDoNotOverflow) {
  Prices p = Flat(20, 3e38F, 3e38F);
  p.high[12] = std::numeric_limits<float>::max();
  Bars bars(p);
  ASSERT_TRUE(bars.ok());
  RunComponents(bars);
  EXPECT_EQ(bars.w.Median[11], static_cast<double>(3e38F));
  // The bar's high is the float maximum and its low 3e38, so the median is their midpoint formed
  // in double.
  EXPECT_EQ(bars.w.Median[12],
            (static_cast<double>(3e38F) + std::numeric_limits<float>::max()) / 2);
  for (int32_t l = WarmUpBars; l < 20; ++l) {
    EXPECT_TRUE(std::isfinite(bars.w.Detrend[l]));
    EXPECT_TRUE(std::isfinite(bars.w.InPhase[l]));
    EXPECT_TRUE(std::isfinite(bars.w.Quadrature[l]));
  }
}

// Where a NaN price spreads: through the detrending to the bar seven later,
// and through the two recursions along their interleaved chains.
struct NanCase {
  const char* name;
  int32_t nanBar;
  // Each predicate says, per bar from WarmUpBars on, whether that series must be NaN.
  std::function<bool(int32_t)> detrendNan;
  std::function<bool(int32_t)> quadratureNan;
  std::function<bool(int32_t)> inPhaseNan;
};

// Lets gtest print a case by its name on failure instead of its bytes.
void PrintTo(const NanCase& c, std::ostream* os) { *os << c.name; }

class NanPropagation : public ::testing::TestWithParam<NanCase> {};

TEST_P(NanPropagation, FollowsTheChains) {
  const NanCase& c = GetParam();
  Prices p = Rising(60);
  p.high[static_cast<size_t>(c.nanBar)] = std::numeric_limits<float>::quiet_NaN();
  Bars bars(p);
  ASSERT_TRUE(bars.ok());
  RunComponents(bars);
  for (int32_t l = WarmUpBars; l < 60; ++l) {
    EXPECT_EQ(std::isnan(bars.w.Detrend[l]), c.detrendNan(l)) << "Detrend, bar " << l;
    EXPECT_EQ(std::isnan(bars.w.Quadrature[l]), c.quadratureNan(l)) << "Quadrature, bar " << l;
    EXPECT_EQ(std::isnan(bars.w.InPhase[l]), c.inPhaseNan(l)) << "InPhase, bar " << l;
  }
}

// A NaN in warm-up bar 3 first shows in Detrend at bar 10, seven later. A NaN at bar 7 hits
// Detrend at both 7 and 14.
INSTANTIATE_TEST_SUITE_P(
    Components, NanPropagation,
    ::testing::Values(NanCase{"WarmUpBar3", 3, [](int32_t l) { return l == 10; },
                              [](int32_t l) { return l >= 10 && l % 2 == 0; },
                              [](int32_t l) { return l >= 12 && l % 3 != 1; }},
                      NanCase{"Bar7", 7, [](int32_t l) { return l == 7 || l == 14; },
                              [](int32_t l) { return l == 7 || l == 9 || l == 11 || l >= 13; },
                              [](int32_t l) { return l == 9 || l == 11 || l == 12 || l >= 14; }}),
    [](const ::testing::TestParamInfo<NanCase>& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace cycleperiod::test

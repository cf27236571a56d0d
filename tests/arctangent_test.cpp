// The library's arctangent against the platform's, and at its edges.
#include "analysis/arctangent.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <random>

#include "test_support.h"

namespace cycleperiod::test {
namespace {

// Units in the last place of `reference` by which `value` misses it.
double UlpError(double value, long double reference) {
  const double rounded = static_cast<double>(reference);
  const double ulp = std::nextafter(std::fabs(rounded), INFINITY) - std::fabs(rounded);
  return static_cast<double>(std::fabs(static_cast<long double>(value) - reference) / ulp);
}

// Faithful on every argument: within one unit in the last place of the
// true value (taken from the wider long double where the platform has
// one), and equal to the platform's own arctangent almost everywhere.
TEST(Arctangent, IsFaithfullyRounded) {
  const bool wider = LDBL_MANT_DIG > DBL_MANT_DIG;
  std::mt19937_64 random(99);
  std::uniform_real_distribution<double> exponent(-20, 20), linear(0, 70);
  int differ = 0;
  constexpr int samples = 2'000'000;
  for (int i = 0; i < samples; ++i) {
    const double x = i % 2 == 0 ? std::pow(10.0, exponent(random)) : linear(random);
    const double a = ArctangentOfNonNegative(x);
    const double platform = std::atan(x);
    differ += a != platform;
    if (wider) {
      ASSERT_LT(UlpError(a, std::atan(static_cast<long double>(x))), 0.6) << std::hexfloat << x;
    } else {
      ASSERT_LE(std::fabs(a - platform), std::nextafter(platform, 2.0) - platform)
          << std::hexfloat << x;
    }
  }
  EXPECT_LT(differ, samples / 200);
}

TEST(Arctangent, Edges) {
  const double inf = std::numeric_limits<double>::infinity();
  EXPECT_EQ(Bits(ArctangentOfNonNegative(0.0)), 0U);
  EXPECT_EQ(ArctangentOfNonNegative(inf), 0x1.921fb54442d18p+0);  // pi/2, rounded
  EXPECT_EQ(ArctangentOfNonNegative(1e300), 0x1.921fb54442d18p+0);
  EXPECT_EQ(ArctangentOfNonNegative(1.0), 0x1.921fb54442d18p-1);  // pi/4, rounded
  EXPECT_TRUE(std::isnan(ArctangentOfNonNegative(std::nan(""))));
  const double tiny = std::numeric_limits<double>::denorm_min();
  EXPECT_EQ(ArctangentOfNonNegative(tiny), tiny);
  // Both sides of the bounds of the table.
  for (double x : {0.125, 64.0}) {
    for (double y : {std::nextafter(x, 0.0), x, std::nextafter(x, inf)}) {
      EXPECT_NEAR(ArctangentOfNonNegative(y), std::atan(y), 2e-16) << std::hexfloat << y;
    }
  }
}

}  // namespace
}  // namespace cycleperiod::test

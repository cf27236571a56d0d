// The library's arctangent and logarithm against the platform's, and at
// their edges.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <random>

#include "analysis/arctangent.h"
#include "analysis/logarithm.h"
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

// Faithful as the arctangent is; near 1, where the result is small, the
// error is measured relative to the result too.
TEST(Logarithm, IsFaithfullyRounded) {
  const bool wider = LDBL_MANT_DIG > DBL_MANT_DIG;
  std::mt19937_64 random(7);
  std::uniform_real_distribution<double> exponent(-300, 300), nearOne(0.9, 1.1), linear(0.01, 100);
  int differ = 0;
  constexpr int samples = 2'000'000;
  for (int i = 0; i < samples; ++i) {
    const double x = i % 3 == 0   ? std::pow(10.0, exponent(random))
                     : i % 3 == 1 ? nearOne(random)
                                  : linear(random);
    const double a = LogarithmOfNormal(x);
    const double platform = std::log(x);
    differ += a != platform;
    if (wider) {
      ASSERT_LT(UlpError(a, std::log(static_cast<long double>(x))), 0.6) << std::hexfloat << x;
    } else {
      ASSERT_LE(std::fabs(a - platform), std::fabs(std::nextafter(platform, 1e300) - platform))
          << std::hexfloat << x;
    }
  }
  EXPECT_LT(differ, samples / 100);
}

TEST(Logarithm, Edges) {
  EXPECT_EQ(Bits(LogarithmOfNormal(1.0)), 0U);
  EXPECT_EQ(LogarithmOfNormal(2.0), 0x1.62e42fefa39efp-1);  // ln 2, rounded
  EXPECT_EQ(LogarithmOfNormal(DBL_MIN), -0x1.6232bdd7abcd2p+9);
  EXPECT_EQ(LogarithmOfNormal(DBL_MAX), 0x1.62e42fefa39efp+9);
  // Both sides of the bounds of the series near 1 and of the table's range.
  for (double x : {15.0 / 16, 17.0 / 16, 0.6875, 1.375}) {
    for (double y : {std::nextafter(x, 0.0), x, std::nextafter(x, 2.0)}) {
      EXPECT_NEAR(LogarithmOfNormal(y), std::log(y), 1e-17 + 2e-16 * std::fabs(std::log(y)))
          << std::hexfloat << y;
    }
  }
  const double inf = std::numeric_limits<double>::infinity();
  for (double x : {0.0, -1.0, DBL_MIN / 2, inf, std::nan("")})
    EXPECT_FALSE(IsPositiveNormal(x)) << x;
  for (double x : {DBL_MIN, 1.0, DBL_MAX}) EXPECT_TRUE(IsPositiveNormal(x)) << x;
}

}  // namespace
}  // namespace cycleperiod::test

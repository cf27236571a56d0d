// The library's arctangent and logarithm against the platform's, and at
// their edges.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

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

// Faithful on two million arguments drawn by `sample`: within 0.6 units in
// the last place of the true value where long double is wider (the true
// value taken from it), within one of the platform's function otherwise;
// and equal to the platform's function on all but `mostDiffer` of them.
template <typename Sample, typename Ours, typename Platform>
void ExpectFaithful(Sample sample, Ours ours, Platform platform, int mostDiffer) {
  const bool wider = LDBL_MANT_DIG > DBL_MANT_DIG;
  std::mt19937_64 random(99);
  int differ = 0;
  for (int i = 0; i < 2'000'000; ++i) {
    const double x = sample(random, i);
    const double a = ours(x);
    const double theirs = platform(x);
    differ += a != theirs;
    if (wider) {
      ASSERT_LT(UlpError(a, platform(static_cast<long double>(x))), 0.6) << std::hexfloat << x;
    } else {
      ASSERT_LE(std::fabs(a - theirs), std::fabs(std::nextafter(theirs, INFINITY) - theirs))
          << std::hexfloat << x;
    }
  }
  EXPECT_LE(differ, mostDiffer);
}

TEST(Arctangent, IsFaithfullyRounded) {
  std::uniform_real_distribution<double> exponent(-20, 20), linear(0, 70);
  ExpectFaithful(
      [&](std::mt19937_64& random, int i) {
        return i % 2 == 0 ? std::pow(10.0, exponent(random)) : linear(random);
      },
      ArctangentOfNonNegative, [](auto x) { return std::atan(x); }, 10'000);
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

// The middle of a step as the SSE2 registers form it, against the integer
// form, on the table's range, its edges and arguments outside it.
TEST(Arctangent, StepMiddleKeepsTheBitsOfItsPortableTwin) {
  const double inf = std::numeric_limits<double>::infinity();
  std::vector<double> xs = {0.0,          std::numeric_limits<double>::denorm_min(),
                            0.125,        1.0,
                            64.0,         1e300,
                            inf,          std::nan(""),
                            -std::nan("")};
  std::mt19937_64 random(7);
  std::uniform_real_distribution<double> exponent(-10, 10);
  for (int i = 0; i < 100'000; ++i) xs.push_back(std::pow(2.0, exponent(random)));
  for (double x : xs) {
    EXPECT_EQ(Bits(StepMiddle(x)), Bits(StepMiddlePortable(x))) << std::hexfloat << x;
  }
}

TEST(Logarithm, IsFaithfullyRounded) {
  std::uniform_real_distribution<double> exponent(-300, 300), nearOne(0.9, 1.1), linear(0.01, 100);
  ExpectFaithful(
      [&](std::mt19937_64& random, int i) {
        return i % 3 == 0   ? std::pow(10.0, exponent(random))
               : i % 3 == 1 ? nearOne(random)
                            : linear(random);
      },
      LogarithmOfNormal, [](auto x) { return std::log(x); }, 20'000);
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

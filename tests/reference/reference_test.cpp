// The whole call against the plain reference, bit for bit: every selector,
// over thousands of bars (several blocks of the bar loop), on noisy prices,
// on steady cycles whose period sums tie with 360, and with NaN and
// infinite prices.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "../test_support.h"
#include "cycleperiod.h"
#include "reference_cycle_period.h"

namespace cycleperiod::reference {
namespace {

using test::Bits;
using test::Prices;
using test::Unwritten;

// The same value, bit for bit, NaN included.
bool Same(float a, float b) { return Bits(a) == Bits(b); }

// One period of a sine, repeated exactly: the components settle into the
// same values every `period` bars, so the phase changes of one period sum
// to 360 within a few units of its last place, or to 360 itself.
Prices Steady(int32_t count, int32_t period) {
  Prices p;
  for (int32_t l = 0; l < count; ++l) {
    const double median = 100.0 + 2.0 * std::sin(2.0 * 3.14159265358979 * (l % period) / period);
    p.high.push_back(static_cast<float>(median + 0.5));
    p.low.push_back(static_cast<float>(median - 0.5));
  }
  return p;
}

// `p` with high[bar] moved by `ulps` units in its last place.
Prices Nudged(Prices p, size_t bar, int ulps) {
  for (int i = 0; i < std::abs(ulps); ++i) {
    p.high[bar] = std::nextafter(p.high[bar], ulps > 0 ? INFINITY : -INFINITY);
  }
  return p;
}

// `p` with one price set to `value`.
Prices With(Prices p, std::vector<float> Prices::*side, size_t bar, float value) {
  (p.*side)[bar] = value;
  return p;
}

// Bars at which the sequential period sum meets 360 exactly, or within
// four units of its last place without meeting it.
struct Ties {
  int exact = 0;
  int near = 0;
};

Ties CountTies(const Series& w) {
  Ties ties;
  const double ulp = std::nextafter(360.0, 361.0) - 360.0;
  for (size_t l = 57; l < w.DeltaPhase.size(); ++l) {
    double sum = 0;
    for (size_t m = 0; m <= 50 && !(sum > 360); ++m) {
      sum += w.DeltaPhase[l - m];
      if (sum == 360) ++ties.exact;
      if (sum != 360 && std::fabs(sum - 360) <= 4 * ulp) ++ties.near;
    }
  }
  return ties;
}

TEST(Reference, EverySelectorGivesTheReferenceBitsOverManyBlocks) {
  constexpr float nan = std::numeric_limits<float>::quiet_NaN();
  constexpr float inf = std::numeric_limits<float>::infinity();
  const Prices noisy = test::Noisy(3000, 12345, 20, true);
  const struct {
    std::string name;
    Prices prices;
  } cases[] = {
      {"noisy", noisy},
      {"noisy, a slow cycle", test::Noisy(2600, 777, 44, true)},
      {"steady 18 degrees", Steady(2100, 20)},
      {"steady 18 degrees, a price one unit up", Nudged(Steady(2100, 20), 1234, 1)},
      {"steady 18 degrees, a price one unit down", Nudged(Steady(2100, 20), 1234, -1)},
      {"steady 40 degrees", Steady(1600, 9)},
      {"steady 45 degrees", Steady(1600, 8)},
      {"steady 60 degrees", Steady(1600, 6)},
      {"steady 360/7 degrees", Steady(1600, 7)},
      {"steady 7.5 degrees", Steady(1600, 48)},
      {"NaN high past the second block", With(noisy, &Prices::high, 1100, nan)},
      {"NaN low in a warm-up bar", With(noisy, &Prices::low, 3, nan)},
      {"infinite high", With(noisy, &Prices::high, 1300, inf)},
      {"negative infinite low", With(noisy, &Prices::low, 700, -inf)},
      {"infinite high and low", With(With(noisy, &Prices::low, 900, inf), &Prices::high, 900, inf)},
  };
  const int32_t selectors[] = {1,
                               2,
                               3,
                               4,
                               5,
                               6,
                               7,
                               8,
                               9,
                               10,
                               0,
                               -1,
                               11,
                               std::numeric_limits<int32_t>::min(),
                               std::numeric_limits<int32_t>::max()};
  constexpr size_t guard = 8;

  Ties ties;
  for (const auto& c : cases) {
    const auto count = static_cast<int32_t>(c.prices.high.size());
    for (int32_t selector : selectors) {
      std::vector<float> expected(c.prices.high.size() + guard, Unwritten);
      std::vector<float> actual = expected;
      Series w;
      Measure(c.prices.high.data(), c.prices.low.data(), selector, count, expected.data(), w);
      CyclePeriod(c.prices.high.data(), c.prices.low.data(), selector, count, actual.data());
      size_t wrong = 0;
      size_t first = 0;
      for (size_t l = 0; l < expected.size(); ++l) {
        if (!Same(actual[l], expected[l]) && wrong++ == 0) first = l;
      }
      EXPECT_EQ(wrong, 0U) << c.name << ", selector " << selector << ": first at bar " << first
                           << ", " << actual[first] << " instead of " << expected[first];
      if (selector == 1) {
        const Ties found = CountTies(w);
        ties.exact += found.exact;
        ties.near += found.near;
      }
    }
  }
  // The fixtures do reach the sums that only the sequential search decides.
  EXPECT_GT(ties.exact, 0);
  EXPECT_GT(ties.near, 0);
}

}  // namespace
}  // namespace cycleperiod::reference

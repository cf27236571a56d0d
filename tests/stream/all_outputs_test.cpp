// The stream's way to the ten values: ten values narrowed at once give the
// bits one at a time gives.
#include "analysis/all_outputs.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "test_support.h"

namespace cycleperiod::test {
namespace {

double DoubleFromBits(uint64_t b) {
  double v;
  std::memcpy(&v, &b, sizeof v);
  return v;
}

TEST(NarrowTen, GivesTheBitsOfNarrowOnEveryKindOfValue) {
  const double inf = std::numeric_limits<double>::infinity();
  std::vector<double> values = {
      0.0,
      -0.0,
      1.0,
      -1.0,
      1.0 / 3,
      inf,
      -inf,
      DoubleFromBits(0x7FF8000000000001ULL),  // NaNs with payloads, of both signs
      DoubleFromBits(0xFFF8000000000000ULL),
      DoubleFromBits(0x7FF0000000000001ULL),
      DoubleFromBits(0xFFFFFFFFFFFFFFFFULL),
      static_cast<double>(FLT_MAX),  // the largest float, and just past the rounding to infinity
      static_cast<double>(FLT_MAX) * (1 + 0x1p-25),
      static_cast<double>(FLT_MAX) * (1 + 0x1p-24),
      -static_cast<double>(FLT_MAX) * 2,
      1e-45,
      0x1p-150,
      0x1.8p-150,
      0x1p-149 * 1.5,
      static_cast<double>(FLT_MIN) * (1 - 0x1p-30),
      1.0 + 0x1p-24,
      1.0 + 0x1p-24 + 0x1p-52,
      1.0 + 3 * 0x1p-24,
      5e-324,
      DBL_MAX};
  std::mt19937_64 random(7);
  for (int k = 0; k < 4000; ++k) values.push_back(DoubleFromBits(random()));
  while (values.size() % 10 != 0) values.push_back(2.5);
  // Ten with a single NaN, at each place in turn: the NaN alone must call
  // for the fix-up of its group.
  for (size_t nan = 0; nan < 10; ++nan) {
    for (size_t j = 0; j < 10; ++j) {
      values.push_back(j == nan ? DoubleFromBits(0xFFF8000000000001ULL)
                                : 0.5 + static_cast<double>(j));
    }
  }
  for (size_t k = 0; k < values.size(); k += 10) {
    float ten[10];
    NarrowTen(values.data() + k, ten);
    for (size_t j = 0; j < 10; ++j) {
      ASSERT_EQ(Bits(ten[j]), Bits(Narrow(values[k + j]))) << values[k + j];
    }
  }
}

}  // namespace
}  // namespace cycleperiod::test

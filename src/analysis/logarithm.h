// The natural logarithm of the signal-to-noise measure, the library's own
// (like the arctangent), so that every platform gives the same bits:
// faithfully rounded (error below 0.6 units in the last place), and
// correctly rounded on all but a few arguments in a thousand.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>

#include "analysis/logarithm_table.h"

namespace cycleperiod {

// The coefficients of ln(1 + r) / r^2 - 1/r, highest power first:
// -1/2 + r/3 - r^2/4 + ... + r^13/15.
inline constexpr double NearOneSeries[] = {1.0 / 15,  -1.0 / 14, 1.0 / 13, -1.0 / 12, 1.0 / 11,
                                           -1.0 / 10, 1.0 / 9,   -1.0 / 8, 1.0 / 7,   -1.0 / 6,
                                           1.0 / 5,   -1.0 / 4,  1.0 / 3,  -1.0 / 2};

// ln x for a positive normal x (finite, at least DBL_MIN).
inline double LogarithmOfNormal(double x) {
  std::uint64_t bits;
  std::memcpy(&bits, &x, sizeof bits);

  // Near 1 (15/16 <= x < 17/16): ln(1 + r) for r = x - 1, which is exact,
  // by its series to r^15; the next term is below 2^-56 |r|.
  constexpr std::uint64_t nearLow = 0x3fee000000000000;   // 15/16
  constexpr std::uint64_t nearHigh = 0x3ff1000000000000;  // 17/16
  if (bits - nearLow < nearHigh - nearLow) {
    const double r = x - 1.0;
    double p = NearOneSeries[0];
    for (std::size_t n = 1; n < std::size(NearOneSeries); ++n) p = NearOneSeries[n] + r * p;
    return r + r * (r * p);
  }

  // x = 2^k z with z in [0.6875, 1.375), then z = c (1 + r) with c the
  // midpoint of z's step of the table, |r| <= 2^-8, and z - c exact:
  // ln x = k ln 2 + ln c + ln(1 + r), the last by its series to r^7.
  const std::uint64_t fromOffset = bits - LogarithmOffset;
  const auto row = static_cast<std::size_t>((fromOffset >> LogarithmStepShift) & 127);
  const auto k = static_cast<double>(static_cast<std::int64_t>(fromOffset) >> 52);
  const std::uint64_t zBits = bits - (fromOffset & (std::uint64_t{0xfff} << 52));
  double z;
  std::memcpy(&z, &zBits, sizeof z);
  const double* const point = LogarithmTable[row];
  const double r = (z - point[0]) * point[1];
  const double p =
      r * r * (-0.5 + r * (1.0 / 3 + r * (-0.25 + r * (1.0 / 5 + r * (-1.0 / 6 + r * (1.0 / 7))))));
  // The large parts summed with their rounding error kept (|k ln 2| is the
  // larger, or k is 0 and the sum exact), then the small ones.
  const double kHigh = k * Ln2High;
  const double high = kHigh + point[2];
  const double error = point[2] - (high - kHigh);
  const double low = k * Ln2Low + point[3] + error;
  return high + (r + (low + p));
}

// Whether x is a positive normal number: finite, at least DBL_MIN.
inline bool IsPositiveNormal(double x) {
  std::uint64_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  constexpr std::uint64_t smallest = 0x0010000000000000;  // DBL_MIN
  constexpr std::uint64_t infinity = 0x7ff0000000000000;
  return bits - smallest < infinity - smallest;
}

}  // namespace cycleperiod

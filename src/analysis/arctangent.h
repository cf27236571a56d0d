// The arctangent of the phase, the library's own, so that every platform
// gives the same bits: faithfully rounded (error below 0.7 units in the
// last place), and correctly rounded on all but a few arguments in a
// thousand.
#pragma once

#include <cstdint>
#include <cstring>
#include <iterator>

#include "analysis/arctangent_table.h"

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#define CYCLEPERIOD_ARCTANGENT_SSE2 1
#include <emmintrin.h>
#endif

namespace cycleperiod {

// atan(t) for |t| <= 1/128: the series to t^7; the next term is below
// 2^-59 |t|.
inline double ArctangentNearZero(double t) {
  const double z = t * t;
  return t - t * (z * (1.0 / 3 - z * (1.0 / 5 - z * (1.0 / 7))));
}

// The middle of x's step of 1/32 octave: x's bits below the step's cleared
// and the top one of them set.
inline constexpr std::uint64_t BelowStep = (std::uint64_t{1} << ArctangentStepShift) - 1;
inline constexpr std::uint64_t HalfStep = std::uint64_t{1} << (ArctangentStepShift - 1);
inline double StepMiddlePortable(double x) {
  std::uint64_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  const std::uint64_t middle = (bits & ~BelowStep) | HalfStep;
  double c;
  std::memcpy(&c, &middle, sizeof c);
  return c;
}

// The same; on SSE2 the bits stay in the vector register, which spares the
// chain from the phase ratio to the division a round trip through an
// integer register.
inline double StepMiddle(double x) {
#if defined(CYCLEPERIOD_ARCTANGENT_SSE2)
  const __m128i middle =
      _mm_or_si128(_mm_andnot_si128(_mm_set1_epi64x(static_cast<long long>(BelowStep)),
                                    _mm_castpd_si128(_mm_set_sd(x))),
                   _mm_set1_epi64x(static_cast<long long>(HalfStep)));
  return _mm_cvtsd_f64(_mm_castsi128_pd(middle));
#else
  return StepMiddlePortable(x);
#endif
}

// atan(x) for x >= 0, +infinity and NaN included.
inline double ArctangentOfNonNegative(double x) {
  std::uint64_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  const std::uint64_t row = (bits >> ArctangentStepShift) - ArctangentFirstStep;
  if (row < std::size(ArctangentTable)) {
    // 1/8 < x < 64: atan(x) = atan(c) + atan(t), t = (x - c) / (1 + x c),
    // with c the midpoint of x's step of 1/32 octave, read off x's bits:
    // |x - c| is at most c/64, so |t| <= 1/128, and x - c is exact.
    const double c = StepMiddle(x);
    const double t = (x - c) / (1.0 + x * c);
    return ArctangentTable[row][0] + (ArctangentTable[row][1] + ArctangentNearZero(t));
  }
  if (x <= 0.125) {
    // The series to x^17; the next term is below 2^-57 x.
    const double z = x * x;
    const double p =
        1.0 / 3 -
        z * (1.0 / 5 -
             z * (1.0 / 7 -
                  z * (1.0 / 9 -
                       z * (1.0 / 11 - z * (1.0 / 13 - z * (1.0 / 15 - z * (1.0 / 17)))))));
    return x - x * (z * p);
  }
  if (x != x) return x;
  // x >= 64: atan(x) = pi/2 + atan(-1/x), |1/x| <= 1/64: one more term of
  // the series keeps it exact enough; +infinity gives pi/2.
  const double t = -1.0 / x;
  const double z = t * t;
  return HalfPiHigh +
         (HalfPiLow + (t - t * (z * (1.0 / 3 - z * (1.0 / 5 - z * (1.0 / 7 - z * (1.0 / 9)))))));
}

}  // namespace cycleperiod

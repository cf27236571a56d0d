// The signal-to-noise stage with its terms four bars at once: the logarithm
// of logarithm.h's table path in AVX2 lanes, with the same IEEE operations
// in the same order in each lane (no fused multiply-add: this unit is built
// with -mavx2 alone and -ffp-contract=off). Lanes that the table path does
// not cover (a power ratio near 1, outside the normal range, or not finite)
// take the one-bar form. The stage's loop is instantiated here for a type
// of this unit only, so it stays inside the unit; and no function that the
// other units share may be compiled here out of line (a test checks it),
// or the linker could hand AVX2 code to processors without it.
#include <cfloat>
#include <cmath>
#include <cstdint>

#include "analysis/avx2_lanes.h"
#include "analysis/logarithm.h"
#include "analysis/signal_to_noise.h"

namespace cycleperiod {
namespace {

// LogarithmOfNormal's table path on four ratios, each a positive normal
// number outside [15/16, 17/16).
__m256d LogarithmFromTable(__m256d x) {
  const __m256i bits = _mm256_castpd_si256(x);
  const __m256i fromOffset = _mm256_sub_epi64(bits, Bits(LogarithmOffset));
  const __m256i row =
      _mm256_and_si256(_mm256_srli_epi64(fromOffset, LogarithmStepShift), Bits(127));
  // The exponent step k, the arithmetic shift of fromOffset by 52 (a 12-bit
  // signed number), made a double exactly: 1.5 * 2^52 + k, less 1.5 * 2^52.
  const __m256i exponent = _mm256_sub_epi64(
      _mm256_xor_si256(_mm256_srli_epi64(fromOffset, 52), Bits(0x800)), Bits(0x800));
  const __m256d k =
      _mm256_sub_pd(_mm256_castsi256_pd(_mm256_add_epi64(exponent, Bits(0x4338000000000000))),
                    Constant(6755399441055744.0));
  const __m256i zBits =
      _mm256_sub_epi64(bits, _mm256_and_si256(fromOffset, Bits(std::uint64_t{0xfff} << 52)));
  const __m256d z = _mm256_castsi256_pd(zBits);

  // The four table rows, turned into four columns.
  alignas(32) std::uint64_t rows[4];
  _mm256_store_si256(reinterpret_cast<__m256i*>(rows), row);
  const __m256d row0 = _mm256_loadu_pd(LogarithmTable[rows[0]]);
  const __m256d row1 = _mm256_loadu_pd(LogarithmTable[rows[1]]);
  const __m256d row2 = _mm256_loadu_pd(LogarithmTable[rows[2]]);
  const __m256d row3 = _mm256_loadu_pd(LogarithmTable[rows[3]]);
  const __m256d low01 = _mm256_unpacklo_pd(row0, row1);   // a0 b0 a2 b2
  const __m256d high01 = _mm256_unpackhi_pd(row0, row1);  // a1 b1 a3 b3
  const __m256d low23 = _mm256_unpacklo_pd(row2, row3);
  const __m256d high23 = _mm256_unpackhi_pd(row2, row3);
  const __m256d point0 = _mm256_permute2f128_pd(low01, low23, 0x20);
  const __m256d point1 = _mm256_permute2f128_pd(high01, high23, 0x20);
  const __m256d point2 = _mm256_permute2f128_pd(low01, low23, 0x31);
  const __m256d point3 = _mm256_permute2f128_pd(high01, high23, 0x31);

  const __m256d r = _mm256_mul_pd(_mm256_sub_pd(z, point0), point1);
  __m256d p = _mm256_mul_pd(r, Constant(1.0 / 7));
  p = _mm256_mul_pd(r, _mm256_add_pd(Constant(-1.0 / 6), p));
  p = _mm256_mul_pd(r, _mm256_add_pd(Constant(1.0 / 5), p));
  p = _mm256_mul_pd(r, _mm256_add_pd(Constant(-0.25), p));
  p = _mm256_mul_pd(r, _mm256_add_pd(Constant(1.0 / 3), p));
  p = _mm256_mul_pd(_mm256_mul_pd(r, r), _mm256_add_pd(Constant(-0.5), p));

  const __m256d kHigh = _mm256_mul_pd(k, Constant(Ln2High));
  const __m256d high = _mm256_add_pd(kHigh, point2);
  const __m256d error = _mm256_sub_pd(point2, _mm256_sub_pd(high, kHigh));
  const __m256d low =
      _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(k, Constant(Ln2Low)), point3), error);
  return _mm256_add_pd(high, _mm256_add_pd(r, _mm256_add_pd(low, p)));
}

// Four terms in lanes; a lane the table path does not cover takes the
// one-bar form, as does a range that is not positive (whose term is unused).
struct TermsInLanes {
  static void Four(const double (&powers)[4], const double (&ranges)[4], double (&terms)[4]) {
    const __m256d range = _mm256_setr_pd(ranges[0], ranges[1], ranges[2], ranges[3]);
    const __m256d power = _mm256_setr_pd(powers[0], powers[1], powers[2], powers[3]);
    const __m256d s = _mm256_mul_pd(range, range);
    const __m256d x = _mm256_div_pd(power, s);
    // The lanes of PowerRatioDecibels's plain form and of the logarithm's
    // table path: a normal square, a ratio that is normal and finite and
    // not near 1.
    const __m256d tablePath = _mm256_and_pd(
        _mm256_and_pd(_mm256_cmp_pd(s, Constant(DBL_MIN), _CMP_GE_OQ),
                      _mm256_cmp_pd(x, Constant(DBL_MIN), _CMP_GE_OQ)),
        _mm256_and_pd(_mm256_cmp_pd(x, Constant(HUGE_VAL), _CMP_LT_OQ),
                      _mm256_or_pd(_mm256_cmp_pd(x, Constant(15.0 / 16), _CMP_LT_OQ),
                                   _mm256_cmp_pd(x, Constant(17.0 / 16), _CMP_GE_OQ))));
    const __m256d decibels =
        _mm256_div_pd(_mm256_mul_pd(Constant(10.0), LogarithmFromTable(x)), Constant(Ln10));
    _mm256_storeu_pd(terms, _mm256_mul_pd(_mm256_add_pd(decibels, Constant(1.9)), Constant(0.25)));
    const int lanes = _mm256_movemask_pd(
        _mm256_and_pd(tablePath, _mm256_cmp_pd(range, _mm256_setzero_pd(), _CMP_GT_OQ)));
    if (lanes != 0xF) {
      for (int lane = 0; lane < 4; ++lane) {
        if ((lanes >> lane & 1) == 0)
          terms[lane] = SignalToNoiseTermOrZero(powers[lane], ranges[lane]);
      }
    }
  }
};

}  // namespace

void SignalToNoiseOverBarsAvx2(int32_t begin, int32_t end, const float* high, const float* low,
                               const double* inPhase, const double* quadrature, double* rangeAvgs,
                               double* powerAvgs, double* snrs) {
  SignalToNoiseOverBars<TermsInLanes>(begin, end, high, low, inPhase, quadrature, rangeAvgs,
                                      powerAvgs, snrs);
}

}  // namespace cycleperiod

// The phase stage four bars at once: the phase ratio, its arctangent
// (arctangent.h's three paths, each lane taking the one its argument takes,
// with the same IEEE operations in the same order) and the quadrant, in
// AVX2 lanes; and the phase change likewise. No fused multiply-add: this
// unit is built with -mavx2 alone and -ffp-contract=off. As in the
// signal-to-noise unit, no function that the other units share may be
// compiled here out of line (a test checks it).
#include <cstdint>
#include <iterator>

#include "analysis/arctangent.h"
#include "analysis/avx2_lanes.h"
#include "analysis/phase_over_bars.h"
#include "analysis/phase_period.h"

namespace cycleperiod {
namespace {

__m256d Select(__m256d lanes, __m256d chosen, __m256d others) {
  return _mm256_blendv_pd(others, chosen, lanes);
}

// ArctangentOfNonNegative on four x >= 0. Each lane computes the path its
// argument takes: the table (1/8 <= x < 64), the series (x < 1/8), the
// reflection (x >= 64) or NaN. The two paths that divide share one
// division, and the three series one evaluation: a lane's operations are
// those of its own path, only the operands differ between lanes.
__m256d Arctangent(__m256d x) {
  const __m256i bits = _mm256_castpd_si256(x);
  const __m256i step = _mm256_srli_epi64(bits, ArctangentStepShift);
  // The sign bit is clear, so the step is small and compares as signed.
  const __m256i row = _mm256_sub_epi64(step, Bits(ArctangentFirstStep));
  const auto rows = static_cast<std::int64_t>(std::size(ArctangentTable));
  const __m256d table = _mm256_castsi256_pd(
      _mm256_and_si256(_mm256_cmpgt_epi64(row, Bits(-1)), _mm256_cmpgt_epi64(Bits(rows), row)));
  const __m256d small = _mm256_andnot_pd(table, _mm256_cmp_pd(x, Constant(0.125), _CMP_LE_OQ));
  const __m256d large = _mm256_andnot_pd(table, _mm256_cmp_pd(x, Constant(0.125), _CMP_GT_OQ));

  // Table lanes: t = (x - c) / (1 + x c) with c the midpoint of x's step;
  // reflected lanes: t = -1 / x; the others divide -1 by 1, unused.
  const __m256d c =
      _mm256_castsi256_pd(_mm256_add_epi64(_mm256_slli_epi64(step, ArctangentStepShift),
                                           Bits(std::int64_t{1} << (ArctangentStepShift - 1))));
  const __m256d numerator = Select(table, _mm256_sub_pd(x, c), Constant(-1.0));
  const __m256d denominator = Select(table, _mm256_add_pd(Constant(1.0), _mm256_mul_pd(x, c)),
                                     Select(large, x, Constant(1.0)));
  const __m256d quotient = _mm256_div_pd(numerator, denominator);
  const __m256d t = Select(_mm256_or_pd(table, large), quotient, x);

  // The series: to t^7 (table), to t^9 (reflected), to x^17 (small); the
  // longer ones run on beneath the shorter ones' innermost coefficient.
  const __m256d z = _mm256_mul_pd(t, t);
  const auto next = [z](double coefficient, __m256d inner) {
    return _mm256_sub_pd(Constant(coefficient), _mm256_mul_pd(z, inner));
  };
  __m256d p = next(1.0 / 15, Constant(1.0 / 17));
  p = next(1.0 / 13, p);
  p = next(1.0 / 11, p);
  p = next(1.0 / 9, p);
  p = Select(small, p, Constant(1.0 / 9));
  p = next(1.0 / 7, p);
  p = Select(table, Constant(1.0 / 7), p);
  p = next(1.0 / 5, p);
  p = next(1.0 / 3, p);
  const __m256d series = _mm256_sub_pd(t, _mm256_mul_pd(t, _mm256_mul_pd(z, p)));

  // The table's two parts of atan(c), or pi/2's for reflected lanes; four
  // rows read as columns (row 0 for the lanes that read none).
  alignas(32) std::int64_t at[4];
  _mm256_store_si256(reinterpret_cast<__m256i*>(at),
                     _mm256_and_si256(row, _mm256_castpd_si256(table)));
  const __m256d rows02 =
      _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_loadu_pd(ArctangentTable[at[0]])),
                           _mm_loadu_pd(ArctangentTable[at[2]]), 1);
  const __m256d rows13 =
      _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_loadu_pd(ArctangentTable[at[1]])),
                           _mm_loadu_pd(ArctangentTable[at[3]]), 1);
  const __m256d high = Select(table, _mm256_unpacklo_pd(rows02, rows13), Constant(HalfPiHigh));
  const __m256d low = Select(table, _mm256_unpackhi_pd(rows02, rows13), Constant(HalfPiLow));
  const __m256d sum = _mm256_add_pd(high, _mm256_add_pd(low, series));
  // Small lanes take the series alone; NaN lanes their argument.
  const __m256d nan = _mm256_cmp_pd(x, x, _CMP_UNORD_Q);
  return Select(nan, x, Select(small, series, sum));
}

// PhaseInQuadrant on four lanes: the three cases exclude one another, and
// NaN components fail every test.
__m256d InQuadrant(__m256d phase, __m256d i, __m256d q) {
  const __m256d zero = _mm256_setzero_pd();
  const __m256d iNegative = _mm256_cmp_pd(i, zero, _CMP_LT_OQ);
  const __m256d iPositive = _mm256_cmp_pd(i, zero, _CMP_GT_OQ);
  const __m256d qNegative = _mm256_cmp_pd(q, zero, _CMP_LT_OQ);
  const __m256d qPositive = _mm256_cmp_pd(q, zero, _CMP_GT_OQ);
  __m256d placed =
      Select(_mm256_and_pd(iNegative, qPositive), _mm256_sub_pd(Constant(180.0), phase), phase);
  placed =
      Select(_mm256_and_pd(iNegative, qNegative), _mm256_add_pd(phase, Constant(180.0)), placed);
  return Select(_mm256_and_pd(iPositive, qNegative), _mm256_sub_pd(Constant(360.0), phase), placed);
}

// PhaseChange on four lanes; a NaN phase fails every test and gives NaN.
__m256d PhaseChangeInLanes(__m256d previous, __m256d current) {
  const __m256d passage = _mm256_and_pd(_mm256_cmp_pd(previous, Constant(90.0), _CMP_LT_OQ),
                                        _mm256_cmp_pd(current, Constant(270.0), _CMP_GT_OQ));
  __m256d delta = Select(passage, _mm256_sub_pd(_mm256_add_pd(previous, Constant(360.0)), current),
                         _mm256_sub_pd(previous, current));
  delta = Select(_mm256_cmp_pd(delta, Constant(MinPhaseChange), _CMP_LT_OQ),
                 Constant(MinPhaseChange), delta);
  return Select(_mm256_cmp_pd(delta, Constant(MaxPhaseChange), _CMP_GT_OQ),
                Constant(MaxPhaseChange), delta);
}

// The phase of four bars from l on, as PhaseAt gives it, and their phase
// ratio and its arctangent: PhaseRatioAt's sums when `ratioOrder`, else
// PhaseAt's (the two orders differ only in a NaN's payload).
struct PhaseLanes {
  __m256d phase;
  __m256d ratio;
  __m256d angle;
};
template <bool ratioOrder>
PhaseLanes PhaseOfFour(int32_t l, const double* inPhase, const double* quadrature) {
  const __m256d signBit = Constant(-0.0);
  const __m256d inPhaseNow = _mm256_loadu_pd(inPhase + l);
  const __m256d quadratureNow = _mm256_loadu_pd(quadrature + l);
  const __m256d inPhaseSum = _mm256_add_pd(_mm256_loadu_pd(inPhase + l - 1), inPhaseNow);
  const __m256d quadratureSum =
      ratioOrder ? _mm256_add_pd(_mm256_loadu_pd(quadrature + l - 1), quadratureNow)
                 : _mm256_add_pd(quadratureNow, _mm256_loadu_pd(quadrature + l - 1));
  // The ratio is divided in every lane; those whose in-phase sum is 0
  // or NaN take no arctangent for the phase and keep 0.
  const __m256d ratio = _mm256_div_pd(quadratureSum, inPhaseSum);
  const __m256d angle = Arctangent(_mm256_andnot_pd(signBit, ratio));
  const __m256d angled =
      _mm256_cmp_pd(_mm256_andnot_pd(signBit, inPhaseSum), _mm256_setzero_pd(), _CMP_GT_OQ);
  const __m256d base = _mm256_and_pd(angled, _mm256_mul_pd(angle, Constant(DegreesPerRadian)));
  return {InQuadrant(base, inPhaseNow, quadratureNow), ratio, angle};
}

}  // namespace

void PhaseOverBarsAvx2(int32_t begin, int32_t end, const double* inPhase, const double* quadrature,
                       double* phase) {
  int32_t l = begin;
  for (; end - l >= 4; l += 4) {
    _mm256_storeu_pd(phase + l, PhaseOfFour<false>(l, inPhase, quadrature).phase);
  }
  if (l < end) PhaseOverBarsPortable(l, end, inPhase, quadrature, phase);
}

void PhaseAndRatioOverBarsAvx2(int32_t begin, int32_t end, const double* inPhase,
                               const double* quadrature, double* phase, double* ratio,
                               double* angle) {
  int32_t l = begin;
  for (; end - l >= 4; l += 4) {
    const PhaseLanes four = PhaseOfFour<true>(l, inPhase, quadrature);
    _mm256_storeu_pd(phase + l, four.phase);
    _mm256_storeu_pd(ratio + l, four.ratio);
    _mm256_storeu_pd(angle + l, four.angle);
  }
  if (l < end) PhaseAndRatioOverBarsPortable(l, end, inPhase, quadrature, phase, ratio, angle);
}

void PhaseChangeOverBarsAvx2(int32_t begin, int32_t end, const double* phase, double* deltaPhase) {
  int32_t l = begin;
  for (; end - l >= 4; l += 4) {
    _mm256_storeu_pd(deltaPhase + l, PhaseChangeInLanes(_mm256_loadu_pd(phase + l - 1),
                                                        _mm256_loadu_pd(phase + l)));
  }
  if (l < end) PhaseChangeOverBarsPortable(l, end, phase, deltaPhase);
}

}  // namespace cycleperiod

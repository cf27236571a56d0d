// The AVX2 intrinsics that the lane kernels use, for WebAssembly: each
// 256-bit register is two 128-bit SIMD registers, and each intrinsic the
// same IEEE operation (or the same bit operation) on each of the four
// lanes, so the kernels compile unchanged and give the same bits.
// avx2_lanes.h includes it in place of <immintrin.h> when the target is
// WebAssembly with its 128-bit SIMD.
#pragma once

#include <wasm_simd128.h>

#include <cstdint>

#if !defined(__wasm_simd128__)
#error "this header needs WebAssembly's 128-bit SIMD (-msimd128)"
#endif

namespace cycleperiod {
namespace {

struct __m256d {
  v128_t lo, hi;
};
struct __m256i {
  v128_t lo, hi;
};
using __m128d = v128_t;

enum {
  _CMP_LT_OQ = 0x11,
  _CMP_LE_OQ = 0x12,
  _CMP_UNORD_Q = 0x03,
  _CMP_GT_OQ = 0x1E,
  _CMP_GE_OQ = 0x1D
};

inline __m256d _mm256_set1_pd(double v) { return {wasm_f64x2_splat(v), wasm_f64x2_splat(v)}; }
inline __m256i _mm256_set1_epi64x(long long v) {
  return {wasm_i64x2_splat(v), wasm_i64x2_splat(v)};
}
inline __m256d _mm256_setr_pd(double a, double b, double c, double d) {
  return {wasm_f64x2_make(a, b), wasm_f64x2_make(c, d)};
}
inline __m256d _mm256_setzero_pd() { return _mm256_set1_pd(0.0); }

inline __m256i _mm256_castpd_si256(__m256d v) { return {v.lo, v.hi}; }
inline __m256d _mm256_castsi256_pd(__m256i v) { return {v.lo, v.hi}; }
inline __m256d _mm256_castpd128_pd256(__m128d v) { return {v, v}; }  // the upper half is never read
inline __m256d _mm256_insertf128_pd(__m256d v, __m128d half, int upper) {
  return upper ? __m256d{v.lo, half} : __m256d{half, v.hi};
}

inline __m256d _mm256_loadu_pd(const double* p) {
  return {wasm_v128_load(p), wasm_v128_load(p + 2)};
}
inline __m128d _mm_loadu_pd(const double* p) { return wasm_v128_load(p); }
inline void _mm256_storeu_pd(double* p, __m256d v) {
  wasm_v128_store(p, v.lo);
  wasm_v128_store(p + 2, v.hi);
}
inline void _mm256_store_si256(__m256i* p, __m256i v) {
  wasm_v128_store(reinterpret_cast<v128_t*>(p), v.lo);
  wasm_v128_store(reinterpret_cast<v128_t*>(p) + 1, v.hi);
}

#define CYCLEPERIOD_LANES_2(name, type, op) \
  inline type name(type a, type b) { return {op(a.lo, b.lo), op(a.hi, b.hi)}; }
CYCLEPERIOD_LANES_2(_mm256_add_pd, __m256d, wasm_f64x2_add)
CYCLEPERIOD_LANES_2(_mm256_sub_pd, __m256d, wasm_f64x2_sub)
CYCLEPERIOD_LANES_2(_mm256_mul_pd, __m256d, wasm_f64x2_mul)
CYCLEPERIOD_LANES_2(_mm256_div_pd, __m256d, wasm_f64x2_div)
CYCLEPERIOD_LANES_2(_mm256_and_pd, __m256d, wasm_v128_and)
CYCLEPERIOD_LANES_2(_mm256_or_pd, __m256d, wasm_v128_or)
CYCLEPERIOD_LANES_2(_mm256_add_epi64, __m256i, wasm_i64x2_add)
CYCLEPERIOD_LANES_2(_mm256_sub_epi64, __m256i, wasm_i64x2_sub)
CYCLEPERIOD_LANES_2(_mm256_and_si256, __m256i, wasm_v128_and)
CYCLEPERIOD_LANES_2(_mm256_xor_si256, __m256i, wasm_v128_xor)
CYCLEPERIOD_LANES_2(_mm256_cmpgt_epi64, __m256i, wasm_i64x2_gt)
#undef CYCLEPERIOD_LANES_2

// andnot(a, b) is (not a) and b.
inline __m256d _mm256_andnot_pd(__m256d a, __m256d b) {
  return {wasm_v128_andnot(b.lo, a.lo), wasm_v128_andnot(b.hi, a.hi)};
}
inline __m256i _mm256_srli_epi64(__m256i v, unsigned n) {
  return {wasm_u64x2_shr(v.lo, n), wasm_u64x2_shr(v.hi, n)};
}
inline __m256i _mm256_slli_epi64(__m256i v, unsigned n) {
  return {wasm_i64x2_shl(v.lo, n), wasm_i64x2_shl(v.hi, n)};
}

// The ordered comparisons are false where either lane is NaN, as are
// WebAssembly's; unordered is a lane that differs from itself.
inline v128_t Compare(v128_t a, v128_t b, int predicate) {
  switch (predicate) {
    case _CMP_LT_OQ:
      return wasm_f64x2_lt(a, b);
    case _CMP_LE_OQ:
      return wasm_f64x2_le(a, b);
    case _CMP_GT_OQ:
      return wasm_f64x2_gt(a, b);
    case _CMP_GE_OQ:
      return wasm_f64x2_ge(a, b);
    default:  // _CMP_UNORD_Q
      return wasm_v128_or(wasm_f64x2_ne(a, a), wasm_f64x2_ne(b, b));
  }
}
inline __m256d _mm256_cmp_pd(__m256d a, __m256d b, int predicate) {
  return {Compare(a.lo, b.lo, predicate), Compare(a.hi, b.hi, predicate)};
}

// The lanes of `chosen` where the mask's lane is set (every mask here is a
// comparison's: all ones or all zeros), else those of `others`.
inline __m256d _mm256_blendv_pd(__m256d others, __m256d chosen, __m256d mask) {
  return {wasm_v128_bitselect(chosen.lo, others.lo, mask.lo),
          wasm_v128_bitselect(chosen.hi, others.hi, mask.hi)};
}
inline int _mm256_movemask_pd(__m256d v) {
  return static_cast<int>(wasm_i64x2_bitmask(v.lo) | (wasm_i64x2_bitmask(v.hi) << 2));
}

// Lanes 0 and 2 of a with those of b, interleaved; the same for 1 and 3.
inline __m256d _mm256_unpacklo_pd(__m256d a, __m256d b) {
  return {wasm_i64x2_shuffle(a.lo, b.lo, 0, 2), wasm_i64x2_shuffle(a.hi, b.hi, 0, 2)};
}
inline __m256d _mm256_unpackhi_pd(__m256d a, __m256d b) {
  return {wasm_i64x2_shuffle(a.lo, b.lo, 1, 3), wasm_i64x2_shuffle(a.hi, b.hi, 1, 3)};
}
// The two selections the kernels make: low halves (0x20), high halves (0x31).
inline __m256d _mm256_permute2f128_pd(__m256d a, __m256d b, int selection) {
  return selection == 0x20 ? __m256d{a.lo, b.lo} : __m256d{a.hi, b.hi};
}

}  // namespace
}  // namespace cycleperiod

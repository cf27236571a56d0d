// What the AVX2 units share: four doubles or four 64-bit integers of one
// value. Only those units include this header; its functions have internal
// linkage, so no AVX2 code of theirs is shared with the other units.
#pragma once

#if defined(__wasm__)
// WebAssembly: the same intrinsics over its 128-bit SIMD, two registers each.
#include "analysis/avx2_on_simd128.h"
#else
#include <immintrin.h>

#if !defined(__AVX2__) || defined(__FMA__)
#error "this unit is built with -mavx2 and without FMA"
#endif
#endif

namespace cycleperiod {
namespace {

inline __m256d Constant(double value) { return _mm256_set1_pd(value); }

template <class Integer>
__m256i Bits(Integer value) {
  return _mm256_set1_epi64x(static_cast<long long>(value));
}

}  // namespace
}  // namespace cycleperiod

// Whether this build has the AVX2 kernels and this processor runs them.
#pragma once

namespace cycleperiod {

inline bool RunsAvx2Kernels() {
#if CYCLEPERIOD_AVX2_KERNELS && defined(__wasm__)
  return true;  // the kernels over WebAssembly's SIMD, which a module has or fails to load without
#elif CYCLEPERIOD_AVX2_KERNELS
  // Also checks that the system saves the wide registers.
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
#else
  return false;
#endif
}

}  // namespace cycleperiod

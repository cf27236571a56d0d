// The floating-point environment of a call: the caller's settings are set
// aside, the call runs with the IEEE defaults, and the caller's settings come
// back on return.
#pragma once

#if defined(__wasm__)
// WebAssembly has one floating-point environment, the IEEE defaults, which
// no code can change: there is nothing to set aside.
#elif defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#define CYCLEPERIOD_SSE_CONTROL 1
#include <xmmintrin.h>
#else
#include <cfenv>
#endif

namespace cycleperiod {

// Round to nearest, no flush to zero, subnormals as they are, every
// exception masked, whatever the host set (a host built with fast-math sets
// flush-to-zero for its whole process). Construct it before, and destroy it
// after, a call into a function that the compiler cannot inline here, so
// that no arithmetic moves across the switch.
class IeeeDefaults {
 public:
#if defined(__wasm__)
  IeeeDefaults() {}
  static bool InForce() { return true; }
#elif defined(CYCLEPERIOD_SSE_CONTROL)
  // All arithmetic is SSE on x86, 32-bit builds included, so its control
  // register is the whole state: rounding, FTZ, DAZ and exception masks.
  // Its low six bits are sticky flags, not settings.
  IeeeDefaults() : saved_(_mm_getcsr()) {
    if (!AreDefaults(saved_)) _mm_setcsr(Defaults);
  }
  // Whether the defaults are in force already, so that a call needs no
  // IeeeDefaults around it.
  static bool InForce() { return AreDefaults(_mm_getcsr()); }
  ~IeeeDefaults() {
    if (!AreDefaults(saved_)) _mm_setcsr(saved_);
  }

 private:
  static constexpr unsigned Defaults = 0x1F80;  // masks set; nearest; no FTZ or DAZ
  static constexpr unsigned Flags = 0x3F;
  static bool AreDefaults(unsigned control) { return (control & ~Flags) == Defaults; }
  unsigned saved_;
#else
  IeeeDefaults() {
    std::fegetenv(&saved_);
    std::fesetenv(FE_DFL_ENV);
  }
  static bool InForce() { return false; }
  ~IeeeDefaults() { std::fesetenv(&saved_); }

 private:
  std::fenv_t saved_;
#endif

 public:
  IeeeDefaults(const IeeeDefaults&) = delete;
  IeeeDefaults& operator=(const IeeeDefaults&) = delete;
};

}  // namespace cycleperiod

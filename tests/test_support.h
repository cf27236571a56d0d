// Shared helpers of the tests: price fixtures, calls with a guarded result
// array, and a work set driven bar by bar.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "analysis/bar_blocks.h"
#include "analysis/bar_series.h"
#include "analysis/measurement.h"
#include "cycleperiod.h"
#include "entry/work_set.h"
#include "unwritten.h"

namespace cycleperiod::test {

// The mark of a bar without a value.
inline constexpr float NoValue = CYCLEPERIOD_NO_VALUE;

inline uint32_t Bits(float v) {
  uint32_t b;
  std::memcpy(&b, &v, sizeof b);
  return b;
}

inline uint64_t Bits(double v) {
  uint64_t b;
  std::memcpy(&b, &v, sizeof b);
  return b;
}

inline float FloatFromBits(uint32_t b) {
  float v;
  std::memcpy(&v, &b, sizeof v);
  return v;
}

struct Prices {
  std::vector<float> high;
  std::vector<float> low;
  int32_t count() const { return static_cast<int32_t>(high.size()); }
};

// high = 10 + l, low = 8 + l: the median rises by 1 per bar.
inline Prices Rising(int32_t count) {
  Prices p;
  for (int32_t l = 0; l < count; ++l) {
    p.high.push_back(static_cast<float>(10 + l));
    p.low.push_back(static_cast<float>(8 + l));
  }
  return p;
}

inline Prices Flat(int32_t count, float high, float low) {
  return {std::vector<float>(static_cast<size_t>(count), high),
          std::vector<float>(static_cast<size_t>(count), low)};
}

// A median of 100 + sin(2 pi l / period) with high 0.5 above and low 0.5 below.
inline Prices Sine(int32_t count, double period = 20.0) {
  Prices p;
  const double pi = 3.14159265358979323846;
  for (int32_t l = 0; l < count; ++l) {
    const double median = 100.0 + std::sin(2.0 * pi * l / period);
    p.high.push_back(static_cast<float>(median + 0.5));
    p.low.push_back(static_cast<float>(median - 0.5));
  }
  return p;
}

// A random walk with a cycle of `period` bars and ranges of varying width,
// from a fixed seed: every branch of the measurement is visited. With
// `oddRanges`, now and then a bar without range, or with its low above its
// high, so that the signal-to-noise guard is met too.
inline Prices Noisy(int32_t count, uint32_t seed = 12345, double period = 20.0,
                    bool oddRanges = false) {
  Prices p;
  uint32_t state = seed;
  auto next = [&state] {
    state = state * 1664525U + 1013904223U;
    return static_cast<double>(state >> 8) / 16777216.0;  // [0, 1)
  };
  double walk = 100.0;
  for (int32_t l = 0; l < count; ++l) {
    walk += next() - 0.5;
    const double median = walk + 2.0 * std::sin(2.0 * 3.14159265358979 * l / period);
    double half = 0.1 + 2.0 * next();
    if (oddRanges && l % 97 == 40) half = 0.0;
    if (oddRanges && l % 131 == 60) half = -3.0 * half;
    p.high.push_back(static_cast<float>(median + half));
    p.low.push_back(static_cast<float>(median - half));
  }
  return p;
}

// Calls CyclePeriod with `result` pre-filled with Unwritten and `guard`
// extra slots beyond `count`; returns the whole array, guard included.
inline std::vector<float> CallGuarded(const Prices& p, int32_t selector, size_t guard = 8) {
  std::vector<float> result(p.high.size() + guard, Unwritten);
  CyclePeriod(p.high.data(), p.low.data(), selector, p.count(), result.data());
  return result;
}

// Calls CyclePeriod and returns exactly `count` values.
inline std::vector<float> Call(const Prices& p, int32_t selector) {
  std::vector<float> result(p.high.size(), Unwritten);
  CyclePeriod(p.high.data(), p.low.data(), selector, p.count(), result.data());
  return result;
}

// A work set of its own, warmed up from `p`; the bar steps are then run on
// it by the test (Measure, as the batch call runs them), so that every
// series can be read as a double.
class Bars {
 public:
  explicit Bars(const Prices& prices) : p_(prices) {
    ok_ = ObtainWorkSet(w, p_.count(), SystemMemory());
    for (int32_t j = 0; ok_ && j < WarmUpBars; ++j) WarmUpBar(j, high()[j], low()[j], w);
  }
  ~Bars() { ReleaseWorkSet(w, SystemMemory()); }
  Bars(const Bars&) = delete;
  Bars& operator=(const Bars&) = delete;

  bool ok() const { return ok_; }
  // Runs the stages of `Stages` on bars begin to end - 1, in one block.
  template <StageSet Stages = AllOutputStages()>
  void Measure(int32_t begin, int32_t end) {
    MeasureBlock<Stages>(begin, end, high(), low(), w, FastestBlockKernels(Stages));
  }
  const float* high() const { return p_.high.data(); }
  const float* low() const { return p_.low.data(); }
  int32_t count() const { return p_.count(); }

  WorkSet w;

 private:
  Prices p_;
  bool ok_ = false;
};

}  // namespace cycleperiod::test

// Fuzz target for CyclePeriod: any count, selector and prices (NaN,
// infinities, subnormals and extreme magnitudes included). Checks that
// nothing outside result[0..count) is written, that the prices are left as
// they were, and the invariants that hold for every input.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "cycleperiod.h"
#include "guarded_buffer.h"

namespace {

void Fail(const char* what, int32_t selector, int32_t count, int32_t bar) {
  std::fprintf(stderr, "violated: %s (selector %d, count %d, bar %d)\n", what, selector, count,
               bar);
  std::abort();
}

uint32_t Bits(float v) {
  uint32_t b;
  std::memcpy(&b, &v, sizeof b);
  return b;
}

// Values every output of the selector lies in, for any prices.
bool InRange(int32_t selector, float v) {
  switch (selector) {
    case SmoothPeriod:
      return v >= 0 && v <= 50;
    case InstPeriod:
      return v == 0 || (v >= 6 && v <= 50 && v == std::floor(v));
    case DeltaPhase:
      return std::isnan(v) || (v >= 1 && v <= 60);
    case Phase:
      return std::isnan(v) || (v >= 0 && v <= 360);
    case AbsPhaseRatio:
      return std::isnan(v) || v >= 0;
    case PhaseAngle:
      return std::isnan(v) || (v >= 0 && v <= 1.5707964f);
    default:
      return true;
  }
}

constexpr float Canary = -12345.678f;
constexpr size_t CanaryFloats = 16;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 8) return 0;
  // Bytes 0-1: count (up to 2,047, some below zero); byte 2: how the
  // selector is chosen; bytes 3-6: a raw selector; byte 7: the prefix
  // length to compare; then the prices, high and low in turn, as raw bits.
  const int32_t count = static_cast<int32_t>((data[0] | data[1] << 8) % 2100) - 50;
  const int32_t raw = static_cast<int32_t>(
      static_cast<uint32_t>(data[3]) | static_cast<uint32_t>(data[4]) << 8 |
      static_cast<uint32_t>(data[5]) << 16 | static_cast<uint32_t>(data[6]) << 24);
  const int32_t selector = data[2] < 200 ? static_cast<int32_t>(data[2] % 13) - 1 : raw;
  const size_t prices = (size - 8) / 4;
  const size_t bars = count > 0 ? static_cast<size_t>(count) : 0;

  cycleperiod::fuzz::GuardedArray<float> high(bars), low(bars);
  cycleperiod::fuzz::GuardedArray<float> result(bars + CanaryFloats);
  for (size_t l = 0; l < bars; ++l) {
    for (size_t side = 0; side < 2; ++side) {
      float v = 100.0f + static_cast<float>(l % 20);
      if (prices > 0) std::memcpy(&v, data + 8 + 4 * ((2 * l + side) % prices), sizeof v);
      (side == 0 ? high : low)[l] = v;
    }
  }
  const std::vector<float> highBefore(high.data(), high.data() + bars),
      lowBefore(low.data(), low.data() + bars);
  for (size_t i = 0; i < bars + CanaryFloats; ++i) result[i] = Canary;
  float* out =
      result.data() + CanaryFloats;  // the canaries lie just before it, the guard page after

  CyclePeriod(high.data(), low.data(), selector, count, out);

  for (size_t i = 0; i < CanaryFloats; ++i) {
    if (Bits(result[i]) != Bits(Canary)) Fail("written before result", selector, count, -1);
  }
  for (size_t l = 0; l < bars; ++l) {
    if (Bits(high[l]) != Bits(highBefore[l]) || Bits(low[l]) != Bits(lowBefore[l])) {
      Fail("prices changed", selector, count, static_cast<int32_t>(l));
    }
    const float v = out[l];
    if (l < CYCLEPERIOD_WARM_UP_BARS) {
      if (Bits(v) != CYCLEPERIOD_NO_VALUE_BITS)
        Fail("warm-up bar without the mark", selector, count, static_cast<int32_t>(l));
    } else if (selector < SmoothPeriod || selector > PhaseAngle) {
      if (Bits(v) != Bits(Canary))
        Fail("written by a selector that picks nothing", selector, count, static_cast<int32_t>(l));
    } else if (!InRange(selector, v)) {
      Fail("value out of its range", selector, count, static_cast<int32_t>(l));
    }
  }

  // A call over the first k bars gives the first k values of the longer call.
  const int32_t k = count > 0 ? static_cast<int32_t>(data[7] % (count + 1)) : 0;
  if (k > 0) {
    cycleperiod::fuzz::GuardedArray<float> part(static_cast<size_t>(k));
    for (int32_t l = 0; l < k; ++l) part[static_cast<size_t>(l)] = Canary;
    CyclePeriod(high.data(), low.data(), selector, k, part.data());
    for (int32_t l = 0; l < k; ++l) {
      if (Bits(part[static_cast<size_t>(l)]) != Bits(out[l]))
        Fail("prefix differs", selector, k, l);
    }
  }
  return 0;
}

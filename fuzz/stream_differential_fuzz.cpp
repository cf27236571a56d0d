// Fuzz target: the stream against the batch call. Random bars (finite,
// NaN, infinite, subnormal and huge prices, fast cycles that tie at 360),
// pushed one at a time or in blocks of any size (with their values or
// without), random revisions of the newest bar and image round trips at
// random points; at the end every bar's last values must equal, bit for
// bit, what CyclePeriod gives over the final prices, and so must every
// value of CyclePeriodWithWork.
#include <algorithm>
#include <array>
#include <cfloat>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "cycleperiod.h"
#include "cycleperiod_stream.h"
#include "unwritten.h"

namespace {

using Values = std::array<float, CYCLEPERIOD_STREAM_VALUES>;

[[noreturn]] void Fail(const char* what, size_t bar, int32_t selector) {
  std::fprintf(stderr, "violated: %s (bar %zu, selector %d)\n", what, bar, selector);
  std::abort();
}

uint32_t Bits(float v) {
  uint32_t b;
  std::memcpy(&b, &v, sizeof b);
  return b;
}

// The same bits, NaN included.
bool Same(float a, float b) { return Bits(a) == Bits(b); }

class Input {
 public:
  Input(const uint8_t* data, size_t size) : at_(data), end_(data + size) {}
  bool empty() const { return at_ == end_; }
  uint8_t Byte() { return at_ == end_ ? 0 : *at_++; }

  // A price of bar l: mostly near 100 in steps of 1/16, else a fast cycle
  // (4 bars: the phase changes by the most each bar and ties at 360), a
  // value that is not finite, subnormal, huge, or raw bits.
  float Price(size_t l) {
    const uint8_t code = Byte();
    if (code < 200) return 100.0F + static_cast<float>(code - 100) / 16.0F;
    switch (code) {
      case 200:
      case 201:
      case 202:
      case 203:
      case 204:
      case 205:
        return 100.0F + static_cast<float>((l % 4 < 2 ? 1 : -1) * (code - 199));
      case 206:
        return std::numeric_limits<float>::quiet_NaN();
      case 207:
        return std::numeric_limits<float>::infinity();
      case 208:
        return -std::numeric_limits<float>::infinity();
      case 209:
        return 1e-40F * static_cast<float>(1 + l % 7);
      case 210:
        return FLT_MAX;
      case 211:
        return -FLT_MAX / 3.0F;
      case 212:
        return 0.0F;
      default: {
        uint32_t bits = 0;
        for (int k = 0; k < 4; ++k) bits |= static_cast<uint32_t>(Byte()) << (8 * k);
        float v;
        std::memcpy(&v, &bits, sizeof v);
        return v;
      }
    }
  }

 private:
  const uint8_t* at_;
  const uint8_t* end_;
};

constexpr size_t MaxBars = 4000;

// The values a bar pushed in a block without values is recorded with;
// such bars are not compared.
float NotGiven() { return cycleperiod::test::Unwritten; }

// A block's size: mostly short, sometimes long enough to span the sizes a
// block is worked through in.
size_t BlockSize(uint8_t code) { return code < 200 ? code % 40 : (code - 200U) * 37U; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Input in(data, size);
  CyclePeriodStream* stream = CyclePeriodStreamCreate();
  if (stream == nullptr) return 0;
  // The first byte: bars to repeat at the end (below), and, in its top bit,
  // a stream without the trust rule, which must refuse every question of
  // trust and give the same values.
  const size_t repeats = in.Byte();
  const bool trusting = (repeats & 128) == 0;
  if (trusting && CyclePeriodStreamSetTrustBelow(stream, CYCLEPERIOD_TRUST_BELOW_DB) != 0)
    Fail("trust", 0, 0);
  std::vector<float> high, low;
  std::vector<Values> given;
  std::vector<float> trusted;  // NotGiven() where a block did not ask, or without the rule
  const auto newestTrusted = [&stream, trusting](size_t l) {
    float t = NotGiven();
    const int32_t code = CyclePeriodStreamTrusted(stream, &t);
    if (code != (trusting ? 0 : CYCLEPERIOD_STREAM_ERROR_NO_TRUST)) Fail("trust refused", l, 0);
    return trusting ? t : NotGiven();
  };

  // Each step: a byte for what to do (0-3 push, 4 a block, with values
  // unless bit 3 is set and with whether each bar is trusted when bit 4 is,
  // 5-6 revise, 7 round trip), then what it needs. A
  // short input repeats its last bar's prices, so that it still reaches
  // past the warm-up and the period search's first window.
  while (!in.empty() && high.size() < MaxBars) {
    const uint8_t op = in.Byte();
    Values v;
    const size_t l = high.size();
    if (op % 8 == 4) {
      const size_t count = std::min(BlockSize(in.Byte()), MaxBars - l);
      for (size_t k = 0; k < count; ++k) {
        high.push_back(in.Price(l + k));
        low.push_back(in.Price(l + k));
      }
      Values notGiven;
      notGiven.fill(NotGiven());
      given.resize(l + count, notGiven);
      float* values = (op & 8) != 0 || count == 0 ? nullptr : given[l].data();
      trusted.resize(l + count, NotGiven());
      float* trust = (op & 16) != 0 && count > 0 ? trusted.data() + l : nullptr;
      if (trust != nullptr && !trusting) {
        if (CyclePeriodStreamPushBarsTrusted(stream, high.data() + l, low.data() + l,
                                             static_cast<int32_t>(count), values,
                                             trust) != CYCLEPERIOD_STREAM_ERROR_NO_TRUST ||
            CyclePeriodStreamBars(stream) != static_cast<int64_t>(l)) {
          Fail("a block asking trust without the rule", l, 0);
        }
        trust = nullptr;
      }
      if (CyclePeriodStreamPushBarsTrusted(stream, high.data() + l, low.data() + l,
                                           static_cast<int32_t>(count), values, trust) != 0) {
        Fail("block refused", l, 0);
      }
    } else if (op % 8 < 5 || l == 0) {
      const float h = in.Price(l), lo = in.Price(l);
      if (CyclePeriodStreamPush(stream, h, lo, v.data()) != 0) Fail("push refused", l, 0);
      high.push_back(h), low.push_back(lo), given.push_back(v);
      trusted.push_back(newestTrusted(l));
    } else if (op % 8 < 7) {
      const float h = in.Price(l - 1), lo = in.Price(l - 1);
      if (CyclePeriodStreamRevise(stream, h, lo, v.data()) != 0) Fail("revision refused", l, 0);
      high.back() = h, low.back() = lo, given.back() = v;
      trusted.back() = newestTrusted(l - 1);
    } else {
      std::vector<unsigned char> image(
          static_cast<size_t>(CyclePeriodStreamSave(stream, nullptr, 0)));
      const auto bytes = static_cast<int32_t>(image.size());
      if (CyclePeriodStreamSave(stream, image.data(), bytes) != bytes) Fail("save", l, 0);
      int32_t error = 1;
      CyclePeriodStream* loaded = CyclePeriodStreamLoad(image.data(), bytes, &error);
      if (loaded == nullptr || error != 0) Fail("own image refused", l, 0);
      std::vector<unsigned char> again(image.size());
      CyclePeriodStreamSave(loaded, again.data(), bytes);
      if (again != image) Fail("a loaded image saves other bytes", l, 0);
      CyclePeriodStreamFree(stream);
      stream = loaded;
    }
  }
  for (size_t r = 0; r < repeats * 4 && !high.empty() && high.size() < MaxBars; ++r) {
    Values v;
    CyclePeriodStreamPush(stream, high.back(), low.back(), v.data());
    high.push_back(high.back()), low.push_back(low.back()), given.push_back(v);
    trusted.push_back(newestTrusted(high.size() - 1));
  }
  CyclePeriodStreamFree(stream);

  const auto count = static_cast<int32_t>(high.size());
  std::vector<float> batch(high.size()), withWork(high.size());
  // The batch call with work memory the caller keeps, one buffer for all.
  std::vector<double> work(static_cast<size_t>(CyclePeriodWorkBytes(count)) / sizeof(double));
  for (int32_t k = 0; k < CYCLEPERIOD_STREAM_VALUES; ++k) {
    CyclePeriod(high.data(), low.data(), k + 1, count, batch.data());
    for (size_t l = 0; l < high.size(); ++l) {
      if (Same(given[l][0], NotGiven())) continue;
      if (!Same(given[l][static_cast<size_t>(k)], batch[l])) {
        Fail("stream and batch differ", l, k + 1);
      }
    }
    if (CyclePeriodWithWork(high.data(), low.data(), k + 1, count, withWork.data(), work.data(),
                            CyclePeriodWorkBytes(count)) != 0) {
      Fail("work memory refused", 0, k + 1);
    }
    for (size_t l = 0; l < high.size(); ++l) {
      if (!Same(withWork[l], batch[l])) Fail("batch with work memory and batch differ", l, k + 1);
    }
  }
  // The trust rule: the batch function's, bit for bit.
  std::vector<float> rule(high.size());
  if (CyclePeriodTrusted(high.data(), low.data(), count, CYCLEPERIOD_TRUST_BELOW_DB, rule.data()) !=
      0) {
    Fail("trust over the series refused", 0, 0);
  }
  for (size_t l = 0; l < high.size(); ++l) {
    if (!Same(trusted[l], NotGiven()) && !Same(trusted[l], rule[l]))
      Fail("stream and batch trust differ", l, 0);
  }
  return 0;
}

// Helpers of the stream tests: price series that reach every branch, the
// batch call's ten series to compare with, and a driver that records what a
// stream gave for each bar.
#pragma once

#include <array>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "cycleperiod.h"
#include "cycleperiod_stream.h"
#include "stream/stream_image.h"
#include "test_support.h"

namespace cycleperiod::test {

using Values = std::array<float, CYCLEPERIOD_STREAM_VALUES>;

// Series named for what they reach: ties of the period search at 360
// (fast cycles), prices that are not finite, subnormal and huge ones, bars
// whose low lies above the high, ranges of zero.
inline Prices Special(const std::string& kind, int32_t count) {
  if (kind == "noisy") return Noisy(count);
  if (kind == "cycle4") return Sine(count, 4.0);
  if (kind == "cycle6") return Sine(count, 6.0);
  if (kind == "cycle20") return Sine(count, 20.0);
  if (kind == "cycle48") return Sine(count, 48.0);  // crossings at the window's far end
  if (kind == "rising") return Rising(count);
  if (kind == "flat") return Flat(count, 10.5F, 9.5F);
  Prices p = Noisy(count, 777);
  for (int32_t l = 0; l < count; ++l) {
    const auto i = static_cast<size_t>(l);
    if (kind == "nan" && l % 97 == 40) p.high[i] = std::numeric_limits<float>::quiet_NaN();
    if (kind == "infinite" && l % 131 == 60) p.low[i] = std::numeric_limits<float>::infinity();
    if (kind == "subnormal") p.high[i] *= 1e-42F, p.low[i] *= 1e-42F;
    if (kind == "huge") p.high[i] = FLT_MAX / 200.0F * p.high[i], p.low[i] = -p.low[i] * 1e36F;
    if (kind == "swapped") std::swap(p.high[i], p.low[i]);
    if (kind == "zero-range" && l > 100) p.high[i] = p.low[i] = 100.0F;
  }
  return p;
}

inline const char* const SpecialKinds[] = {
    "noisy", "cycle4",   "cycle6",    "cycle20", "cycle48", "rising",    "flat",
    "nan",   "infinite", "subnormal", "huge",    "swapped", "zero-range"};

// The batch call's ten series over `p`: series[k] is selector k + 1.
inline std::array<std::vector<float>, CYCLEPERIOD_STREAM_VALUES> BatchSeries(const Prices& p) {
  std::array<std::vector<float>, CYCLEPERIOD_STREAM_VALUES> series;
  for (int32_t k = 0; k < CYCLEPERIOD_STREAM_VALUES; ++k) {
    series[static_cast<size_t>(k)] = Call(p, k + 1);
  }
  return series;
}

// What a recorder keeps for a bar pushed in a block without values.
inline Values NotGiven() {
  Values v;
  v.fill(Unwritten);
  return v;
}

// The first bar and series at which what a stream gave differs, bit for
// bit, from the batch call over `p`; empty when none does. Bars pushed
// without values are passed over.
inline std::string FirstDifference(const Prices& p, const std::vector<Values>& given) {
  if (given.size() != p.high.size()) return "a value for every bar";
  const auto batch = BatchSeries(p);
  for (size_t l = 0; l < given.size(); ++l) {
    if (Bits(given[l][0]) == Bits(Unwritten)) continue;
    for (size_t k = 0; k < given[l].size(); ++k) {
      const float a = given[l][k], b = batch[k][l];
      if (Bits(a) != Bits(b)) {
        return "bar " + std::to_string(l) + ", selector " + std::to_string(k + 1) + ": stream " +
               std::to_string(given[l][k]) + ", batch " + std::to_string(batch[k][l]);
      }
    }
  }
  return "";
}

// The first bar at which two series differ, bit for bit, with both values;
// empty when none does.
inline std::string FirstDifference(const std::vector<float>& a, const std::vector<float>& b) {
  if (a.size() != b.size()) return "sizes differ";
  for (size_t l = 0; l < a.size(); ++l) {
    if (Bits(a[l]) != Bits(b[l]))
      return "bar " + std::to_string(l) + ": " + std::to_string(a[l]) + " and " +
             std::to_string(b[l]);
  }
  return "";
}

// The image with its bar count replaced (and its checksum made good): the
// seam that starts a stream at any count without pushing that many bars.
inline std::vector<unsigned char> WithCount(std::vector<unsigned char> image, uint64_t count) {
  for (size_t k = 0; k < 8; ++k) image[8 + k] = static_cast<unsigned char>(count >> (8 * k));
  const uint32_t crc = stream::Crc32(image.data(), image.size() - 4);
  for (size_t k = 0; k < 4; ++k)
    image[image.size() - 4 + k] = static_cast<unsigned char>(crc >> (8 * k));
  return image;
}

// A stream through the C interface, with the final prices and the last
// values given for each bar.
class Recorder {
 public:
  Recorder() : stream_(CyclePeriodStreamCreate()) {}
  ~Recorder() { CyclePeriodStreamFree(stream_); }
  Recorder(Recorder&& other) noexcept
      : prices(std::move(other.prices)),
        given(std::move(other.given)),
        stream_(std::exchange(other.stream_, nullptr)) {}
  Recorder(const Recorder&) = delete;
  Recorder& operator=(const Recorder&) = delete;

  int32_t Push(float high, float low) {
    Values v;
    const int32_t status = CyclePeriodStreamPush(stream_, high, low, v.data());
    if (status == CYCLEPERIOD_STREAM_OK) {
      prices.high.push_back(high);
      prices.low.push_back(low);
      given.push_back(v);
    }
    return status;
  }
  // Pushes bars [begin, end) of `p` in one block, with their values or,
  // when `withValues` is false, without.
  int32_t PushBars(const Prices& p, size_t begin, size_t end, bool withValues = true) {
    const auto count = static_cast<int32_t>(end - begin);
    std::vector<Values> v(end - begin, NotGiven());
    const int32_t status =
        CyclePeriodStreamPushBars(stream_, p.high.data() + begin, p.low.data() + begin, count,
                                  withValues ? v.data()->data() : nullptr);
    if (status == CYCLEPERIOD_STREAM_OK) {
      prices.high.insert(prices.high.end(), p.high.data() + begin, p.high.data() + end);
      prices.low.insert(prices.low.end(), p.low.data() + begin, p.low.data() + end);
      given.insert(given.end(), v.begin(), v.end());
    }
    return status;
  }
  int32_t Revise(float high, float low) {
    Values v;
    const int32_t status = CyclePeriodStreamRevise(stream_, high, low, v.data());
    if (status == CYCLEPERIOD_STREAM_OK && !given.empty()) {
      prices.high.back() = high;
      prices.low.back() = low;
      given.back() = v;
    }
    return status;
  }
  std::vector<unsigned char> Save() const {
    std::vector<unsigned char> image(
        static_cast<size_t>(CyclePeriodStreamSave(stream_, nullptr, 0)));
    CyclePeriodStreamSave(stream_, image.data(), static_cast<int32_t>(image.size()));
    return image;
  }
  // Continues from the stream's image, in a new stream.
  int32_t RoundTrip() {
    const std::vector<unsigned char> image = Save();
    int32_t error = 1;
    CyclePeriodStream* loaded =
        CyclePeriodStreamLoad(image.data(), static_cast<int32_t>(image.size()), &error);
    if (loaded == nullptr) return error;
    CyclePeriodStreamFree(stream_);
    stream_ = loaded;
    return error;
  }
  CyclePeriodStream*& stream() { return stream_; }

  Prices prices;
  std::vector<Values> given;

 private:
  CyclePeriodStream* stream_;
};

}  // namespace cycleperiod::test

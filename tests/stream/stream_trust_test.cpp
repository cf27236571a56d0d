// The trust rule: the batch function against a plain reference written
// from the header's description, and a stream's trusted values against
// the batch function's, bit for bit, through random mixes of pushes,
// blocks, revisions and images.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "analysis/signal_to_noise.h"
#include "stream_test_support.h"

namespace cycleperiod::test {
namespace {

// A cycle of `period` bars at 3 % on a price of 100 for `bars` bars, then
// a random walk: both states of the rule.
Prices CycleThenWalk(int32_t bars, double period, uint32_t seed, double level = 100.0) {
  std::mt19937 random(seed);
  std::normal_distribution<double> step(0.0, 0.01);
  std::uniform_real_distribution<double> place(0.2, 0.8);
  Prices p;
  double walk = 0.0;
  for (int32_t l = 0; l < 2 * bars; ++l) {
    double median = level * (1 + 0.03 * std::sin(2 * 3.14159265358979 * l / period));
    if (l >= bars) {
      walk += step(random);
      median = level * std::exp(walk);
    }
    const double range = 0.015 * level * (0.5 + place(random));
    const double at = place(random);
    p.high.push_back(static_cast<float>(median + (1 - at) * range));
    p.low.push_back(static_cast<float>(median - at * range));
  }
  return p;
}

std::vector<float> Batch(const Prices& p, double threshold = CYCLEPERIOD_TRUST_BELOW_DB) {
  std::vector<float> trusted(p.high.size(), -1.0F);
  EXPECT_EQ(CyclePeriodTrusted(p.high.data(), p.low.data(), static_cast<int32_t>(p.high.size()),
                               threshold, trusted.data()),
            CYCLEPERIOD_STREAM_OK);
  return trusted;
}

// The rule as the header states it, over the batch call's smoothed period
// and signal-to-noise figure and the smoothed bar range.
std::vector<float> Reference(const Prices& p, double threshold) {
  const auto series = BatchSeries(p);
  const std::vector<float>& period = series[SmoothPeriod - 1];
  const std::vector<float>& snr = series[Snr - 1];
  std::vector<float> out(p.high.size(), CYCLEPERIOD_NO_VALUE);
  double range = 0.0;
  bool held = false;
  for (size_t l = CYCLEPERIOD_WARM_UP_BARS; l < p.high.size(); ++l) {
    range = RangeAverage(p.high[l], p.low[l], range);
    const double floor = range > 0 ? PowerRatioDecibels(0.001, range) + 1.9 + 6.0 : -HUGE_VAL;
    const double level = std::max(threshold, floor) - (held ? 3.0 : 0.0);
    const double now = period[l];
    bool steady = now >= 6.5 && now <= 49.5;
    const auto span = static_cast<size_t>(std::ceil(2.5 * now));
    for (size_t k = 0; steady && k < span; ++k) {
      steady = k <= l && l - k >= CYCLEPERIOD_WARM_UP_BARS &&
               static_cast<double>(period[l - k]) >= now * (1 - 0.15) &&
               static_cast<double>(period[l - k]) <= now * (1 + 0.15);
    }
    held = steady && snr[l] >= level;
    out[l] = held ? 1.0F : 0.0F;
  }
  return out;
}

TEST(Trust, TheBatchFunctionFollowsTheStatedRule) {
  const struct {
    const char* what;
    Prices prices;
  } cases[] = {
      {"12-bar cycle, walk", CycleThenWalk(600, 12, 1)},
      {"20-bar cycle, walk", CycleThenWalk(600, 20, 2)},
      {"30-bar cycle, walk", CycleThenWalk(600, 30, 3)},
      {"a cycle at a price of 0.5: the floor", CycleThenWalk(600, 20, 4, 0.5)},
      {"noisy", Noisy(1500)},
      {"not finite", Special("nan", 400)},
      {"zero ranges", Special("zero-range", 400)},
      {"subnormal", Special("subnormal", 400)},
      {"huge", Special("huge", 400)},
      {"a clean cycle", Special("cycle20", 400)},
  };
  for (const auto& c : cases) {
    for (double threshold : {CYCLEPERIOD_TRUST_BELOW_DB, 5.0, 20.0, -100.0}) {
      const std::vector<float> batch = Batch(c.prices, threshold);
      EXPECT_EQ(FirstDifference(batch, Reference(c.prices, threshold)), "")
          << c.what << " at " << threshold << " dB";
    }
  }
  // The cycles are trusted for most of their bars, the walks seldom.
  const std::vector<float> trusted = Batch(CycleThenWalk(600, 20, 2));
  int cycle = 0, walk = 0;
  for (size_t l = 100; l < 600; ++l) cycle += trusted[l] == 1.0F;
  for (size_t l = 700; l < 1200; ++l) walk += trusted[l] == 1.0F;
  EXPECT_GT(cycle, 450);
  EXPECT_LT(walk, 50);
  // At a price of 0.5 flat bars read about 14 dB: the threshold rises
  // 6 dB above that, and the same cycle is no longer trusted.
  const std::vector<float> small = Batch(CycleThenWalk(600, 20, 2, 0.5));
  int smallCycle = 0;
  for (size_t l = 100; l < 600; ++l) smallCycle += small[l] == 1.0F;
  EXPECT_LT(smallCycle, 50);
}

TEST(Trust, TheWarmUpHasNoValueAndSettlingIsNotTrusted) {
  const Prices p = CycleThenWalk(200, 20, 5);
  const std::vector<float> trusted = Batch(p);
  const auto period = BatchSeries(p)[SmoothPeriod - 1];
  for (size_t l = 0; l < p.high.size(); ++l) {
    if (l < CYCLEPERIOD_WARM_UP_BARS) {
      EXPECT_EQ(Bits(trusted[l]), CYCLEPERIOD_NO_VALUE_BITS) << l;
    } else if (period[l] < 6.5F || period[l] > 49.5F) {
      EXPECT_EQ(trusted[l], 0.0F) << l;
    }
  }
}

TEST(Trust, BadArgumentsAreRefusedAndNothingIsWritten) {
  const Prices p = Noisy(20);
  std::vector<float> out(20, 7.0F);
  const float* h = p.high.data();
  const float* l = p.low.data();
  EXPECT_EQ(CyclePeriodTrusted(h, l, -1, 12, out.data()), CYCLEPERIOD_STREAM_ERROR_ARGUMENT);
  EXPECT_EQ(CyclePeriodTrusted(h, l, 20, NAN, out.data()), CYCLEPERIOD_STREAM_ERROR_ARGUMENT);
  EXPECT_EQ(CyclePeriodTrusted(h, l, 20, INFINITY, out.data()), CYCLEPERIOD_STREAM_ERROR_ARGUMENT);
  EXPECT_EQ(CyclePeriodTrusted(nullptr, l, 20, 12, out.data()), CYCLEPERIOD_STREAM_ERROR_ARGUMENT);
  EXPECT_EQ(CyclePeriodTrusted(h, l, 20, 12, nullptr), CYCLEPERIOD_STREAM_ERROR_ARGUMENT);
  std::vector<float> prices(p.high);
  EXPECT_EQ(CyclePeriodTrusted(prices.data(), l, 20, 12, prices.data() + 5),
            CYCLEPERIOD_STREAM_ERROR_ARGUMENT);
  EXPECT_EQ(out, std::vector<float>(20, 7.0F));
  EXPECT_EQ(CyclePeriodTrusted(nullptr, nullptr, 0, 12, nullptr), CYCLEPERIOD_STREAM_OK);

  // A stream without the rule gives no trust, and takes no block that asks.
  CyclePeriodStream* s = CyclePeriodStreamCreate();
  float t = 5;
  EXPECT_EQ(CyclePeriodStreamTrusted(s, &t), CYCLEPERIOD_STREAM_ERROR_NO_TRUST);
  std::vector<float> asked(20, 7.0F);
  EXPECT_EQ(CyclePeriodStreamPushBarsTrusted(s, h, l, 20, nullptr, asked.data()),
            CYCLEPERIOD_STREAM_ERROR_NO_TRUST);
  EXPECT_EQ(asked, std::vector<float>(20, 7.0F));
  EXPECT_EQ(CyclePeriodStreamBars(s), 0);
  ASSERT_EQ(CyclePeriodStreamSetTrustBelow(s, CYCLEPERIOD_TRUST_BELOW_DB), 0);
  EXPECT_EQ(CyclePeriodStreamTrusted(s, &t), CYCLEPERIOD_STREAM_ERROR_NO_BAR);
  EXPECT_EQ(CyclePeriodStreamTrusted(s, nullptr), CYCLEPERIOD_STREAM_ERROR_ARGUMENT);
  EXPECT_EQ(CyclePeriodStreamTrusted(nullptr, &t), CYCLEPERIOD_STREAM_ERROR_ARGUMENT);
  EXPECT_EQ(t, 5.0F);
  EXPECT_EQ(CyclePeriodStreamSetTrustBelow(s, NAN), CYCLEPERIOD_STREAM_ERROR_ARGUMENT);
  EXPECT_EQ(CyclePeriodStreamSetTrustBelow(nullptr, 3), CYCLEPERIOD_STREAM_ERROR_ARGUMENT);
  std::vector<float> values(200);
  EXPECT_EQ(CyclePeriodStreamPushBarsTrusted(s, h, l, 20, values.data(), values.data() + 10),
            CYCLEPERIOD_STREAM_ERROR_ARGUMENT);
  EXPECT_EQ(CyclePeriodStreamPushBarsTrusted(s, prices.data(), l, 20, nullptr, prices.data() + 3),
            CYCLEPERIOD_STREAM_ERROR_ARGUMENT);
  EXPECT_EQ(CyclePeriodStreamBars(s), 0);
  CyclePeriodStreamFree(s);
}

// A stream given the bars in a random mix of single pushes, blocks (with
// and without values), revisions and round trips through its image.
TEST(Trust, AStreamGivesTheBatchValuesThroughAnyMix) {
  for (uint32_t seed = 1; seed <= 12; ++seed) {
    std::mt19937 random(seed);
    const double threshold = seed % 3 == 0 ? 8.0 : CYCLEPERIOD_TRUST_BELOW_DB;
    const Prices p = seed % 4 == 0 ? Noisy(900, seed) : CycleThenWalk(450, 10.0 + seed * 2, seed);
    Recorder r;
    ASSERT_EQ(CyclePeriodStreamSetTrustBelow(r.stream(), threshold), 0);
    std::vector<float> given;
    const auto newest = [&] {
      float t = -1;
      EXPECT_EQ(CyclePeriodStreamTrusted(r.stream(), &t), 0);
      return t;
    };
    size_t next = 0;
    while (next < p.high.size()) {
      const auto what = static_cast<uint32_t>(random() % 10);
      if (what < 3) {
        ASSERT_EQ(r.Push(p.high[next], p.low[next]), 0);
        given.push_back(newest());
        ++next;
      } else if (what < 6) {
        const size_t end = std::min(p.high.size(), next + 1 + random() % 300);
        const auto count = static_cast<int32_t>(end - next);
        std::vector<float> trusted(end - next, -1.0F);
        std::vector<Values> v(end - next);
        ASSERT_EQ(CyclePeriodStreamPushBarsTrusted(
                      r.stream(), p.high.data() + next, p.low.data() + next, count,
                      what == 5 ? nullptr : v.data()->data(), trusted.data()),
                  0);
        r.prices.high.insert(r.prices.high.end(), p.high.begin() + static_cast<long>(next),
                             p.high.begin() + static_cast<long>(end));
        r.prices.low.insert(r.prices.low.end(), p.low.begin() + static_cast<long>(next),
                            p.low.begin() + static_cast<long>(end));
        given.insert(given.end(), trusted.begin(), trusted.end());
        ASSERT_EQ(Bits(newest()), Bits(given.back()));
        next = end;
      } else if (what < 8 && !given.empty()) {
        // A wild price first, then the bar's own, or another bar's.
        const size_t from = random() % p.high.size();
        ASSERT_EQ(r.Revise(p.high[from] * 1.5F, p.low[from]), 0);
        ASSERT_EQ(r.Revise(p.high[next - 1], p.low[next - 1]), 0);
        given.back() = newest();
      } else {
        ASSERT_EQ(r.RoundTrip(), 0);
        if (!given.empty()) {
          ASSERT_EQ(Bits(newest()), Bits(given.back()));
        }
      }
    }
    EXPECT_EQ(FirstDifference(given, Batch(p, threshold)), "") << "seed " << seed;
  }
}

// The C++ class: trust_below() and trusted(), errors as exceptions.
TEST(Trust, TheClassGivesTheSameValues) {
  const Prices p = CycleThenWalk(300, 20, 11);
  const std::vector<float> batch = Batch(p, 9.5);
  cycleperiod::Stream stream;
  EXPECT_THROW(stream.trusted(), cycleperiod::StreamError);
  EXPECT_THROW(stream.trust_below(NAN), cycleperiod::StreamError);
  stream.trust_below(9.5);
  for (size_t l = 0; l < p.high.size(); ++l) {
    stream.push(p.high[l], p.low[l]);
    ASSERT_EQ(Bits(stream.trusted()), Bits(batch[l])) << l;
  }
  const cycleperiod::Stream copy = cycleperiod::Stream::load(stream.save());
  EXPECT_EQ(Bits(copy.trusted()), Bits(batch.back()));
}

// A stream without the rule gives the same ten values as one with it,
// through any mix of pushes, blocks, revisions and round trips through
// their images, which differ only in the trust state: its flag of 4 and
// zeros where the stream has no rule. Either loads as it was saved, and
// the rule switched on later starts with an empty history.
TEST(Trust, AStreamWithoutTheRuleGivesTheSameValues) {
  for (uint32_t seed = 1; seed <= 6; ++seed) {
    std::mt19937 random(seed);
    const Prices p = seed % 3 == 0 ? Noisy(700, seed) : CycleThenWalk(350, 12.0 + seed * 3, seed);
    Recorder without, with;
    ASSERT_EQ(CyclePeriodStreamSetTrustBelow(with.stream(), CYCLEPERIOD_TRUST_BELOW_DB), 0);
    size_t next = 0;
    while (next < p.high.size()) {
      const auto what = static_cast<uint32_t>(random() % 10);
      if (what < 3) {
        ASSERT_EQ(without.Push(p.high[next], p.low[next]), 0);
        ASSERT_EQ(with.Push(p.high[next], p.low[next]), 0);
        ++next;
      } else if (what < 6) {
        const size_t end = std::min(p.high.size(), next + 1 + random() % 300);
        ASSERT_EQ(without.PushBars(p, next, end, what != 5), 0);
        ASSERT_EQ(with.PushBars(p, next, end, what != 5), 0);
        next = end;
      } else if (what < 8 && next > 0) {
        ASSERT_EQ(without.Revise(p.high[next - 1] * 1.01F, p.low[next - 1]), 0);
        ASSERT_EQ(with.Revise(p.high[next - 1] * 1.01F, p.low[next - 1]), 0);
      } else {
        ASSERT_EQ(without.RoundTrip(), 0);
        ASSERT_EQ(with.RoundTrip(), 0);
      }
      const std::vector<unsigned char> a = without.Save();
      const std::vector<unsigned char> b = with.Save();
      ASSERT_EQ(a.size(), 1360U);
      ASSERT_EQ(b.size(), 1360U);
      ASSERT_TRUE(std::equal(a.begin(), a.begin() + 832, b.begin())) << "seed " << seed;
      std::vector<unsigned char> trust(1356 - 832, 0);
      trust[8] = 4;
      ASSERT_TRUE(std::equal(trust.begin(), trust.end(), a.begin() + 832)) << "seed " << seed;
      float t = 0;
      ASSERT_EQ(CyclePeriodStreamTrusted(without.stream(), &t), CYCLEPERIOD_STREAM_ERROR_NO_TRUST);
    }
    ASSERT_EQ(without.given.size(), with.given.size());
    for (size_t l = 0; l < with.given.size(); ++l) {
      for (size_t k = 0; k < CYCLEPERIOD_STREAM_VALUES; ++k) {
        ASSERT_EQ(Bits(without.given[l][k]), Bits(with.given[l][k])) << seed << " " << l;
      }
    }
    EXPECT_EQ(FirstDifference(with.prices, with.given), "") << "seed " << seed;

    // Switched on now, the rule trusts as a stream given the later bars
    // alone would, once the span of the earlier ones has passed.
    ASSERT_EQ(CyclePeriodStreamSetTrustBelow(without.stream(), CYCLEPERIOD_TRUST_BELOW_DB), 0);
    float t = -1;
    ASSERT_EQ(CyclePeriodStreamTrusted(without.stream(), &t), 0);
    EXPECT_EQ(t, 0.0F);
  }
}

// The C++ class: a stream without the rule saves an image that loads
// without it and continues bit for bit; one with it keeps it.
TEST(Trust, TheClassLoadsImagesOfBothKinds) {
  const Prices p = CycleThenWalk(300, 20, 5);
  const std::vector<float> batch = Batch(p);
  cycleperiod::Stream without, with;
  with.trust_below(CYCLEPERIOD_TRUST_BELOW_DB);
  for (size_t l = 0; l < 250; ++l)
    without.push(p.high[l], p.low[l]), with.push(p.high[l], p.low[l]);
  cycleperiod::Stream a = cycleperiod::Stream::load(without.save());
  cycleperiod::Stream b = cycleperiod::Stream::load(with.save());
  EXPECT_THROW(a.trusted(), cycleperiod::StreamError);
  for (size_t l = 250; l < p.high.size(); ++l) {
    const cycleperiod::StreamValues va = a.push(p.high[l], p.low[l]);
    const cycleperiod::StreamValues vb = b.push(p.high[l], p.low[l]);
    ASSERT_EQ(std::memcmp(&va, &vb, sizeof va), 0) << l;
    ASSERT_EQ(Bits(b.trusted()), Bits(batch[l])) << l;
  }
}

// Bar numbers past 2^31 (through an image whose count is moved on by a
// multiple of the ring sizes) give the same trust as small ones.
TEST(Trust, LongStreamsTrustAsShortOnes) {
  const Prices p = CycleThenWalk(400, 20, 9);
  Recorder r;
  ASSERT_EQ(CyclePeriodStreamSetTrustBelow(r.stream(), CYCLEPERIOD_TRUST_BELOW_DB), 0);
  ASSERT_EQ(r.PushBars(p, 0, 300), 0);
  const std::vector<unsigned char> image = r.Save();
  for (const uint64_t count : {uint64_t{300} + (uint64_t{1} << 31), (uint64_t{1} << 62) + 300}) {
    const std::vector<unsigned char> moved = WithCount(image, count);
    CyclePeriodStream* s =
        CyclePeriodStreamLoad(moved.data(), static_cast<int32_t>(moved.size()), nullptr);
    CyclePeriodStream* t =
        CyclePeriodStreamLoad(image.data(), static_cast<int32_t>(image.size()), nullptr);
    ASSERT_NE(s, nullptr);
    ASSERT_NE(t, nullptr);
    std::vector<float> a(500), b(500);
    ASSERT_EQ(CyclePeriodStreamPushBarsTrusted(s, p.high.data() + 300, p.low.data() + 300, 500,
                                               nullptr, a.data()),
              0);
    ASSERT_EQ(CyclePeriodStreamPushBarsTrusted(t, p.high.data() + 300, p.low.data() + 300, 500,
                                               nullptr, b.data()),
              0);
    EXPECT_EQ(FirstDifference(a, b), "") << count;
    EXPECT_GT(std::count(a.begin(), a.end(), 1.0F), 50);
    CyclePeriodStreamFree(s);
    CyclePeriodStreamFree(t);
  }
}

}  // namespace
}  // namespace cycleperiod::test

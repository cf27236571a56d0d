// The stream against the batch call: every value bit for bit, after pushes,
// revisions and image round trips, on series that reach every branch; bar
// counts beyond 2^31; the caller's floating-point settings.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <thread>

#include "stream/stream_image.h"
#include "stream/stream_state.h"
#include "stream_test_support.h"

#if defined(__SSE2__) || defined(_M_X64)
#include <xmmintrin.h>
#endif

namespace cycleperiod::test {
namespace {

TEST(Stream, PushesGiveTheBatchValuesOfAllTenSeries) {
  for (const char* kind : SpecialKinds) {
    const Prices p = Special(kind, 1300);
    Recorder r;
    for (size_t l = 0; l < p.high.size(); ++l) ASSERT_EQ(r.Push(p.high[l], p.low[l]), 0);
    EXPECT_EQ(FirstDifference(p, r.given), "") << kind;
  }
}

// One wide bar, then bars of no range: the smoothed range shrinks by a
// fifth a bar, until its square is subnormal (from about bar 1,600) and
// then zero (about bar 3,350), so that thousands of pushes take the scaled
// form of the signal-to-noise term, which a push hands to its rare path.
TEST(Stream, PushesWhoseTermTakesTheScaledFormGiveTheBatchValues) {
  Prices p = Flat(3600, 10.0F, 10.0F);
  p.high[10] = 11.0F;
  p.low[10] = 9.0F;
  Recorder r;
  for (size_t l = 0; l < p.high.size(); ++l) ASSERT_EQ(r.Push(p.high[l], p.low[l]), 0);
  EXPECT_EQ(FirstDifference(p, r.given), "");
}

TEST(Stream, WarmUpBarsCarryTheMarkInEveryValue) {
  Recorder r;
  for (int32_t l = 0; l <= WarmUpBars; ++l) {
    r.Push(10.0F + static_cast<float>(l), 8.0F + static_cast<float>(l));
    r.Revise(12.0F + static_cast<float>(l), 8.0F + static_cast<float>(l));
  }
  for (size_t l = 0; l < WarmUpBars; ++l) {
    for (float v : r.given[l]) EXPECT_EQ(Bits(v), CYCLEPERIOD_NO_VALUE_BITS) << "bar " << l;
  }
  for (float v : r.given[WarmUpBars]) EXPECT_NE(Bits(v), CYCLEPERIOD_NO_VALUE_BITS);
  EXPECT_EQ(FirstDifference(r.prices, r.given), "");
}

// Random pushes, revisions (each bar revised up to several times, toward
// prices of other series) and image round trips: after all of them, every
// bar's last values are the batch call's over the final prices.
TEST(Stream, AnyPushesRevisionsAndRoundTripsEndAtTheBatchValues) {
  for (uint32_t seed = 1; seed <= 12; ++seed) {
    const Prices p = Special(SpecialKinds[seed % std::size(SpecialKinds)], 1200);
    const Prices other = Special(SpecialKinds[(seed * 5) % std::size(SpecialKinds)], 1200);
    std::mt19937 random(seed);
    Recorder r;
    for (size_t l = 0; l < p.high.size(); ++l) {
      ASSERT_EQ(r.Push(other.high[l], other.low[l]), 0);
      for (uint32_t revisions = random() % 4; revisions > 0; --revisions) {
        const size_t from = random() % p.high.size();
        ASSERT_EQ(r.Revise(other.high[from], p.low[from]), 0);
      }
      ASSERT_EQ(r.Revise(p.high[l], p.low[l]), 0);
      if (random() % 50 == 0) {
        ASSERT_EQ(r.RoundTrip(), 0);
      }
      if (random() % 80 == 0) {
        ASSERT_EQ(r.RoundTrip(), 0);
        ASSERT_EQ(r.Revise(other.high[l], other.low[l]), 0);
        ASSERT_EQ(r.Revise(p.high[l], p.low[l]), 0);
      }
    }
    EXPECT_EQ(FirstDifference(r.prices, r.given), "") << "seed " << seed;
  }
}

TEST(Stream, RefusalsChangeNeitherTheStreamNorTheValues) {
  Recorder r;
  Values v;
  v.fill(Unwritten);
  EXPECT_EQ(CyclePeriodStreamRevise(r.stream(), 1.0F, 0.0F, v.data()),
            CYCLEPERIOD_STREAM_ERROR_NO_BAR);
  EXPECT_EQ(CyclePeriodStreamPush(nullptr, 1.0F, 0.0F, v.data()),
            CYCLEPERIOD_STREAM_ERROR_ARGUMENT);
  EXPECT_EQ(CyclePeriodStreamRevise(nullptr, 1.0F, 0.0F, v.data()),
            CYCLEPERIOD_STREAM_ERROR_ARGUMENT);
  EXPECT_EQ(CyclePeriodStreamPush(r.stream(), 1.0F, 0.0F, nullptr),
            CYCLEPERIOD_STREAM_ERROR_ARGUMENT);
  EXPECT_EQ(CyclePeriodStreamRevise(r.stream(), 1.0F, 0.0F, nullptr),
            CYCLEPERIOD_STREAM_ERROR_ARGUMENT);
  for (float x : v) EXPECT_EQ(Bits(x), Bits(Unwritten));
  // Still no bar: the refused push above added none.
  EXPECT_EQ(r.Revise(1.0F, 0.0F), CYCLEPERIOD_STREAM_ERROR_NO_BAR);
  CyclePeriodStreamFree(nullptr);
}

TEST(Stream, BarsCountsThePushesAlone) {
  Recorder r;
  EXPECT_EQ(CyclePeriodStreamBars(r.stream()), 0);
  EXPECT_EQ(CyclePeriodStreamBars(nullptr), CYCLEPERIOD_STREAM_ERROR_ARGUMENT);
  for (int32_t l = 0; l < 12; ++l) r.Push(10.0F, 9.0F);
  r.Revise(11.0F, 9.0F);
  EXPECT_EQ(CyclePeriodStreamPush(r.stream(), 1.0F, 0.0F, nullptr),
            CYCLEPERIOD_STREAM_ERROR_ARGUMENT);
  EXPECT_EQ(CyclePeriodStreamBars(r.stream()), 12);
  ASSERT_EQ(r.RoundTrip(), 0);
  EXPECT_EQ(CyclePeriodStreamBars(r.stream()), 12);
  Stream s;
  s.push(10.0F, 9.0F);
  EXPECT_EQ(s.bars(), 1);
}

TEST(Stream, StateAndImageAreSmall) {
  EXPECT_LE(sizeof(stream::StreamState), 2688U);
  EXPECT_EQ(CyclePeriodStreamSave(Recorder().stream(), nullptr, 0), 1360);
}

// Bar n's index is congruent to n modulo 128 (every ring's size divides
// it), at least 64 once n is (so "below 50" keeps its meaning), and a
// signed 32-bit number for every n.
TEST(Stream, BarIndicesOfLongStreams) {
  for (uint64_t n :
       {uint64_t{0}, uint64_t{63}, uint64_t{64}, uint64_t{1} << 30, (uint64_t{1} << 31) - 1,
        uint64_t{1} << 31, (uint64_t{1} << 32) + 5, uint64_t{0xFFFFFFFFFFFFULL}, stream::MaxBars}) {
    const int32_t l = stream::BarIndex(n);
    EXPECT_EQ(static_cast<uint64_t>(l) % 128, n % 128) << n;
    EXPECT_GE(l, n < 64 ? static_cast<int32_t>(n) : 64) << n;
    EXPECT_TRUE(n >= (uint64_t{1} << 30) || static_cast<uint64_t>(l) == n) << n;
  }
  // Consecutive bars stay consecutive modulo 2^30 where the index wraps.
  EXPECT_EQ(stream::BarIndex((uint64_t{1} << 31) - 1), (1 << 30) + ((1 << 30) - 1));
  EXPECT_EQ(stream::BarIndex(uint64_t{1} << 31), 1 << 30);
}

// A stream moved to a count congruent modulo 128 continues exactly as the
// original: loaded below and at 2^30 (where the index wraps) and 2^31
// (where the newest bar's index is the largest int32_t), across 2^32, and
// up to the most bars a stream counts.
TEST(Stream, LongStreamsContinueAsShortOnes) {
  const Prices p = Special("nan", 1400);
  constexpr uint64_t Given = 1024;
  for (uint64_t start :
       {(uint64_t{1} << 30) - 128, uint64_t{1} << 30, (uint64_t{1} << 31) - 128, uint64_t{1} << 31,
        (uint64_t{1} << 32) - 128, (uint64_t{1} << 31) * 3, stream::MaxBars - 127}) {
    Recorder original;
    for (size_t l = 0; l < Given; ++l) original.Push(p.high[l], p.low[l]);
    const std::vector<unsigned char> image = WithCount(original.Save(), start);
    int32_t error = 1;
    CyclePeriodStream* moved =
        CyclePeriodStreamLoad(image.data(), static_cast<int32_t>(image.size()), &error);
    ASSERT_NE(moved, nullptr) << error;
    uint64_t count = start;
    for (size_t l = Given; l < p.high.size(); ++l) {
      Values v;
      const int32_t status = CyclePeriodStreamPush(moved, p.high[l], p.low[l], v.data());
      original.Push(p.high[l], p.low[l]);
      if (count == stream::MaxBars) {
        EXPECT_EQ(status, CYCLEPERIOD_STREAM_ERROR_FULL);
        break;
      }
      ASSERT_EQ(status, 0);
      ++count;
      if (l % 3 == 0) {
        original.Revise(p.low[l], p.high[l]);
        CyclePeriodStreamRevise(moved, p.low[l], p.high[l], v.data());
      }
      for (size_t k = 0; k < v.size(); ++k) {
        ASSERT_EQ(Bits(v[k]), Bits(original.given[l][k])) << "count " << count << ", bar " << l;
      }
    }
    EXPECT_EQ(count, std::min(start + (p.high.size() - Given), stream::MaxBars));
    CyclePeriodStreamFree(moved);
    EXPECT_EQ(FirstDifference(original.prices, original.given), "");
  }
}

// Streams share nothing: threads, each with streams of its own, pushing,
// revising and passing images between them, give what one thread gives.
TEST(StreamThreads, EachOnItsOwnStreamsAgreeWithOneThread) {
  const Prices p = Special("noisy", 800);
  Recorder alone;
  for (size_t l = 0; l < p.high.size(); ++l) alone.Push(p.high[l], p.low[l]);
  std::vector<std::vector<Values>> given(8);
  std::vector<std::thread> threads;
  for (size_t t = 0; t < given.size(); ++t) {
    threads.emplace_back([&p, &given, t] {
      Recorder r;
      for (size_t l = 0; l < p.high.size(); ++l) {
        r.Push(p.low[l], p.high[l]);
        r.Revise(p.high[l], p.low[l]);
        if ((l + t) % 100 == 0) r.RoundTrip();
      }
      given[t] = r.given;
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (const std::vector<Values>& g : given) {
    ASSERT_EQ(g.size(), alone.given.size());
    EXPECT_EQ(std::memcmp(g.data(), alone.given.data(), g.size() * sizeof(Values)), 0);
  }
}

#if defined(__SSE2__) || defined(_M_X64)
// A host thread that flushes subnormals to zero, treats them as zero and
// rounds toward zero gets the same bits, and its settings back.
TEST(Stream, TheCallersFloatingPointSettingsChangeNothing) {
  const Prices p = Special("subnormal", 600);
  Recorder normal;
  for (size_t l = 0; l < p.high.size(); ++l) normal.Push(p.high[l], p.low[l]);
  std::vector<Values> given;
  unsigned before = 0;
  unsigned after = 0;
  std::thread host([&] {
    _mm_setcsr(_mm_getcsr() | 0xE040U);  // FTZ, DAZ, toward zero
    before = _mm_getcsr();
    CyclePeriodStream* s = CyclePeriodStreamCreate();
    for (size_t l = 0; l < p.high.size(); ++l) {
      Values v;
      CyclePeriodStreamPush(s, p.high[l], p.low[l], v.data());
      given.push_back(v);
    }
    std::vector<unsigned char> image(1360);
    CyclePeriodStreamSave(s, image.data(), 1360);
    CyclePeriodStreamFree(s);
    CyclePeriodStreamFree(CyclePeriodStreamLoad(image.data(), 1360, nullptr));
    after = _mm_getcsr();
  });
  host.join();
  EXPECT_EQ(before & ~0x3FU, after & ~0x3FU);
  EXPECT_EQ(before & 0xE040U, 0xE040U);
  for (size_t l = 0; l < given.size(); ++l) {
    for (size_t k = 0; k < given[l].size(); ++k) {
      ASSERT_EQ(Bits(given[l][k]), Bits(normal.given[l][k])) << "bar " << l << ", value " << k;
    }
  }
}
#endif

}  // namespace
}  // namespace cycleperiod::test

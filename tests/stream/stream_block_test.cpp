// Blocks of bars in one call: any mix of blocks, single pushes, revisions
// and image round trips gives the batch values and the same state as single
// pushes; blocks across the bar index's wrap; refused blocks change nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "stream/stream_state.h"
#include "stream_test_support.h"

namespace cycleperiod::test {
namespace {

// Block sizes around the warm-up, the period search's window and the sizes
// a block is worked through in.
constexpr size_t BlockSizes[] = {1,  2,   5,   6,   7,   8,   49,  50,  51,  63,  64,
                                 65, 127, 128, 129, 255, 256, 257, 511, 512, 513, 1000};

TEST(StreamBlocks, AnyMixWithPushesRevisionsAndRoundTripsGivesTheBatchValues) {
  for (uint32_t seed = 1; seed <= 2 * std::size(SpecialKinds); ++seed) {
    const Prices p = Special(SpecialKinds[seed % std::size(SpecialKinds)], 3000);
    const Prices other = Special(SpecialKinds[(seed * 5) % std::size(SpecialKinds)], 3000);
    std::mt19937 random(seed);
    Recorder r;
    for (size_t l = 0; l < p.high.size();) {
      const uint32_t step = random() % 8;
      if (step < 5) {
        const size_t size = seed % 3 == 0 ? 1 + random() % 40 : BlockSizes[random() % 22];
        const size_t end = std::min(p.high.size(), l + size);
        ASSERT_EQ(r.PushBars(p, l, end, step != 0), 0) << "bars " << l << " to " << end;
        l = end;
      } else if (step == 5) {
        ASSERT_EQ(r.Push(p.high[l], p.low[l]), 0);
        ++l;
      } else if (step == 6 && l > 0) {
        // Away from the bar's prices and back, as a forming bar moves.
        ASSERT_EQ(r.Revise(other.high[l], other.low[l]), 0);
        ASSERT_EQ(r.Revise(p.high[l - 1], p.low[l - 1]), 0);
      } else {
        ASSERT_EQ(r.RoundTrip(), 0);
      }
    }
    EXPECT_EQ(FirstDifference(r.prices, r.given), "") << "seed " << seed;

    // The state too is what single pushes leave.
    Recorder single;
    for (size_t l = 0; l < p.high.size(); ++l) single.Push(p.high[l], p.low[l]);
    EXPECT_EQ(r.Save(), single.Save()) << "seed " << seed;
  }
}

// Bars whose prices are NaN or infinite leave NaNs in the rings, whose sign
// the arithmetic of each path may set differently: single pushes, one
// block, and a random mix of blocks, pushes and revisions still save the
// same image after every step, and a loaded image continues alike.
TEST(StreamBlocks, PricesThatAreNotFiniteSaveOneImageWhateverThePath) {
  const float odd[] = {
      std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::quiet_NaN(),
      std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity()};
  for (uint32_t seed = 1; seed <= 60; ++seed) {
    Prices p = Noisy(400, seed);
    std::mt19937 random(seed);
    for (size_t l = 0; l < p.high.size(); ++l) {
      if (random() % 40 == 0) (random() % 2 == 0 ? p.high : p.low)[l] = odd[random() % 4];
    }
    Recorder whole;
    ASSERT_EQ(whole.PushBars(p, 0, p.high.size()), 0);
    Recorder single;
    Recorder mix;
    for (size_t l = 0; l < p.high.size();) {
      const auto step = random() % 6;
      size_t end = l + 1;
      if (step < 3) {
        end = std::min(p.high.size(), l + 1 + random() % 70);
        ASSERT_EQ(mix.PushBars(p, l, end, step != 0), 0);
      } else if (step == 3 && l > 0) {
        ASSERT_EQ(mix.Revise(odd[random() % 4], p.low[l - 1]), 0);
        ASSERT_EQ(mix.Revise(p.high[l - 1], p.low[l - 1]), 0);
        end = l;
      } else if (step == 4) {
        ASSERT_EQ(mix.RoundTrip(), 0);
        end = l;
      } else {
        ASSERT_EQ(mix.Push(p.high[l], p.low[l]), 0);
      }
      for (; l < end; ++l) single.Push(p.high[l], p.low[l]);
      ASSERT_EQ(mix.Save(), single.Save()) << "seed " << seed << ", bar " << l;
    }
    EXPECT_EQ(whole.Save(), single.Save()) << "seed " << seed;
    EXPECT_EQ(FirstDifference(mix.prices, mix.given), "") << "seed " << seed;
  }
}

// A stream moved to a count congruent modulo 128 (the seam of the long
// stream tests) whose bar index wraps inside a block (at 2^31 and 3 * 2^31,
// where it falls back to 2^30), one near 2^30, and one near the most bars
// a stream counts give, block by block, what the original gives bar by bar.
TEST(StreamBlocks, BlocksAcrossTheWrapOfTheBarIndexContinueAsShortStreams) {
  const Prices p = Special("cycle20", 2000);
  constexpr size_t Given = 640;
  for (uint64_t start : {(uint64_t{1} << 30) - 256, (uint64_t{1} << 31) - 256,
                         (uint64_t{1} << 31) * 3 - 128, stream::MaxBars - 127 - 1280}) {
    Recorder original;
    for (size_t l = 0; l < Given; ++l) original.Push(p.high[l], p.low[l]);
    const std::vector<unsigned char> image = WithCount(original.Save(), start);
    Recorder moved;
    moved.prices = original.prices;
    moved.given = original.given;
    CyclePeriodStreamFree(moved.stream());
    int32_t error = 1;
    moved.stream() =
        CyclePeriodStreamLoad(image.data(), static_cast<int32_t>(image.size()), &error);
    ASSERT_EQ(error, 0);
    for (size_t l = Given; l < p.high.size(); ++l) original.Push(p.high[l], p.low[l]);
    ASSERT_EQ(moved.PushBars(p, Given, 1000), 0);
    ASSERT_EQ(moved.PushBars(p, 1000, p.high.size()), 0);
    EXPECT_EQ(CyclePeriodStreamBars(moved.stream()),
              static_cast<int64_t>(start + (p.high.size() - Given)));
    for (size_t l = Given; l < p.high.size(); ++l) {
      for (size_t k = 0; k < CYCLEPERIOD_STREAM_VALUES; ++k) {
        ASSERT_EQ(Bits(moved.given[l][k]), Bits(original.given[l][k]))
            << "from " << start << ", bar " << l << ", value " << k;
      }
    }
  }
}

// A block the stream cannot count in full is refused before any bar.
TEST(StreamBlocks, ABlockPastTheMostBarsIsRefusedWhole) {
  const Prices p = Special("noisy", 100);
  Recorder r;
  r.PushBars(p, 0, 90);
  const std::vector<unsigned char> image = WithCount(r.Save(), stream::MaxBars - 3);
  CyclePeriodStream* s =
      CyclePeriodStreamLoad(image.data(), static_cast<int32_t>(image.size()), nullptr);
  ASSERT_NE(s, nullptr);
  std::vector<Values> v(4, NotGiven());
  EXPECT_EQ(CyclePeriodStreamPushBars(s, p.high.data(), p.low.data(), 4, v.data()->data()),
            CYCLEPERIOD_STREAM_ERROR_FULL);
  EXPECT_EQ(CyclePeriodStreamBars(s), static_cast<int64_t>(stream::MaxBars - 3));
  for (const Values& bar : v) EXPECT_EQ(Bits(bar[0]), Bits(Unwritten));
  std::vector<unsigned char> after(image.size());
  CyclePeriodStreamSave(s, after.data(), static_cast<int32_t>(after.size()));
  EXPECT_EQ(after, image);
  EXPECT_EQ(CyclePeriodStreamPushBars(s, p.high.data(), p.low.data(), 3, v.data()->data()), 0);
  EXPECT_EQ(CyclePeriodStreamBars(s), static_cast<int64_t>(stream::MaxBars));
  EXPECT_EQ(CyclePeriodStreamPushBars(s, p.high.data(), p.low.data(), 1, nullptr),
            CYCLEPERIOD_STREAM_ERROR_FULL);
  EXPECT_EQ(CyclePeriodStreamPushBars(s, p.high.data(), p.low.data(), 0, nullptr), 0);
  CyclePeriodStreamFree(s);
}

// Bad arguments: refused with ARGUMENT, and neither the stream, the prices
// nor the values change. The values overlap the prices in several ways.
TEST(StreamBlocks, BadArgumentsChangeNothing) {
  const Prices p = Special("noisy", 40);
  std::vector<float> memory(400, Unwritten);
  float* const values = memory.data();
  float* const prices = memory.data() + 200;  // 20 bars' high, then their low
  for (size_t k = 0; k < 20; ++k) prices[k] = p.high[k], prices[20 + k] = p.low[k];
  struct Case {
    const char* what;
    bool stream;
    const float* high;
    const float* low;
    int32_t count;
    float* values;
  };
  const Case cases[] = {
      {"no stream", false, prices, prices + 20, 20, values},
      {"a negative count", true, prices, prices + 20, -1, values},
      {"no high", true, nullptr, prices + 20, 20, values},
      {"no low", true, prices, nullptr, 20, values},
      {"values on the high", true, prices, prices + 20, 20, prices},
      {"values over the low's end", true, prices, prices + 20, 2, prices + 21},
      {"values whose end reaches the high", true, prices, prices + 20, 20, prices - 199},
      {"values over a one-bar block's high", true, prices + 5, prices + 25, 1, prices + 4},
  };
  for (const Case& c : cases) {
    Recorder r;
    r.PushBars(p, 0, 20);
    const std::vector<unsigned char> before = r.Save();
    const std::vector<float> memoryBefore = memory;
    EXPECT_EQ(CyclePeriodStreamPushBars(c.stream ? r.stream() : nullptr, c.high, c.low, c.count,
                                        c.values),
              CYCLEPERIOD_STREAM_ERROR_ARGUMENT)
        << c.what;
    EXPECT_EQ(r.Save(), before) << c.what;
    EXPECT_EQ(std::memcmp(memory.data(), memoryBefore.data(), memory.size() * sizeof(float)), 0)
        << c.what;
  }

  // Values just beside the prices, one array for both prices, and an empty
  // block with no arrays at all are fine.
  Recorder r;
  EXPECT_EQ(CyclePeriodStreamPushBars(r.stream(), nullptr, nullptr, 0, nullptr), 0);
  EXPECT_EQ(CyclePeriodStreamBars(r.stream()), 0);
  EXPECT_EQ(CyclePeriodStreamPushBars(r.stream(), prices, prices, 20, prices - 200), 0);
  EXPECT_EQ(CyclePeriodStreamPushBars(r.stream(), prices, prices + 20, 1, prices + 40), 0);
  EXPECT_EQ(CyclePeriodStreamBars(r.stream()), 21);
}

}  // namespace
}  // namespace cycleperiod::test

// The exported call: warm-up marks, selector dispatch, the phase ratios,
// the calls that the contract leaves open, and work-memory failures.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <set>

#include "test_support.h"

namespace cycleperiod::test {
namespace {

constexpr int32_t AllSelectors[] = {SmoothPeriod, InPhase, Quadrature, Snr,           InstPeriod,
                                    DeltaPhase,   Phase,   PhaseRatio, AbsPhaseRatio, PhaseAngle};

TEST(Entry, NoValueIsTheMarkNearest3Point4e38NotFltMax) {
  EXPECT_EQ(Bits(NoValue), 0x7F7FC99EU);
  EXPECT_EQ(Bits(CYCLEPERIOD_NO_VALUE), CYCLEPERIOD_NO_VALUE_BITS);
  EXPECT_NE(Bits(NoValue), Bits(FLT_MAX));
}

TEST(Entry, SevenBarsGetOnlyTheWarmUpMarks) {
  const Prices p = Rising(WarmUpBars);
  for (int32_t selector : AllSelectors) {
    const std::vector<float> r = CallGuarded(p, selector);
    for (size_t j = 0; j < WarmUpBars; ++j)
      EXPECT_EQ(Bits(r[j]), Bits(NoValue)) << "selector " << selector;
    for (size_t j = WarmUpBars; j < r.size(); ++j) EXPECT_EQ(Bits(r[j]), Bits(Unwritten));
  }
}

TEST(Entry, FewerBarsThanTheWarmUpAreAllMarkedAndNothingPastCount) {
  for (int32_t count = 1; count < WarmUpBars; ++count) {
    const std::vector<float> r = CallGuarded(Rising(count), SmoothPeriod);
    for (int32_t j = 0; j < count; ++j) EXPECT_EQ(Bits(r[static_cast<size_t>(j)]), Bits(NoValue));
    for (size_t j = static_cast<size_t>(count); j < r.size(); ++j) {
      EXPECT_EQ(Bits(r[j]), Bits(Unwritten)) << "count " << count << ", slot " << j;
    }
  }
}

TEST(Entry, NonPositiveCountsAndNullArraysTouchNothing) {
  const Prices p = Rising(20);
  std::vector<float> r(20, Unwritten);
  for (int32_t count : {0, -1, std::numeric_limits<int32_t>::min()}) {
    CyclePeriod(p.high.data(), p.low.data(), SmoothPeriod, count, r.data());
  }
  CyclePeriod(nullptr, p.low.data(), SmoothPeriod, 20, r.data());
  CyclePeriod(p.high.data(), nullptr, SmoothPeriod, 20, r.data());
  CyclePeriod(p.high.data(), p.low.data(), SmoothPeriod, 20, nullptr);
  CyclePeriod(nullptr, nullptr, SmoothPeriod, 0, nullptr);
  for (float v : r) EXPECT_EQ(Bits(v), Bits(Unwritten));
}

TEST(Entry, SelectorsOutsideTheCodesWriteOnlyTheWarmUp) {
  const Prices p = Noisy(80);
  for (int32_t selector : {0, -1, 11, 1000, std::numeric_limits<int32_t>::min(),
                           std::numeric_limits<int32_t>::max()}) {
    const std::vector<float> r = CallGuarded(p, selector);
    for (size_t j = 0; j < r.size(); ++j) {
      EXPECT_EQ(Bits(r[j]), j < WarmUpBars ? Bits(NoValue) : Bits(Unwritten))
          << "selector " << selector;
    }
  }
}

TEST(Entry, FirstComputedBarOfTheComponents) {
  // InPhase is 0 at bar 7 for any prices; Quadrature is -(Detrend * 0.338).
  const Prices p = Rising(8);
  EXPECT_EQ(Bits(Call(p, InPhase)[WarmUpBars]), 0U);
  EXPECT_EQ(Call(p, Quadrature)[WarmUpBars], -2.366F);
}

TEST(Entry, PhaseRatiosOfRisingPrices) {
  const Prices p = Rising(300);
  const float inf = std::numeric_limits<float>::infinity();
  const std::vector<float> ratio = Call(p, PhaseRatio);
  const std::vector<float> absRatio = Call(p, AbsPhaseRatio);
  const std::vector<float> angle = Call(p, PhaseAngle);

  // The in-phase sum is +0 at bars 7 and 8: the numerator's sign decides.
  for (size_t l : {size_t{WarmUpBars}, size_t{WarmUpBars + 1}}) {
    EXPECT_EQ(ratio[l], -inf);
    EXPECT_EQ(absRatio[l], inf);
    EXPECT_EQ(angle[l], 1.5707964F);
  }
  EXPECT_NEAR(ratio[9], -0.26426, 5e-6);
  EXPECT_NEAR(ratio[10], -0.69009, 5e-6);
  EXPECT_NEAR(ratio[299], 0.8, 1e-6);
  EXPECT_NEAR(absRatio[299], 0.8, 1e-6);
  EXPECT_NEAR(angle[299], 0.67474, 5e-6);
}

TEST(Entry, FlatPricesGiveZeroComponentsAndNanRatios) {
  const Prices p = Flat(40, 10.5F, 9.5F);
  for (int32_t selector : {InPhase, Quadrature}) {
    const std::vector<float> r = Call(p, selector);
    for (size_t l = WarmUpBars; l < r.size(); ++l) EXPECT_EQ(r[l], 0.0F);
  }
  for (int32_t selector : {PhaseRatio, AbsPhaseRatio, PhaseAngle}) {
    const std::vector<float> r = Call(p, selector);
    for (size_t l = WarmUpBars; l < r.size(); ++l)
      EXPECT_TRUE(std::isnan(r[l])) << selector << " bar " << l;
  }
}

// The first k outputs of a call over N bars are those of a call over k
// bars; the inputs are left as they were; nothing is written past count.
// Counts just past a block of the bar loop (512 bars) are among them.
TEST(Entry, CallShapesAgree) {
  constexpr int32_t bars = 1600;
  const Prices full = Noisy(bars);
  for (int32_t selector : AllSelectors) {
    const std::vector<float> whole = CallGuarded(full, selector);
    for (size_t j = bars; j < whole.size(); ++j) ASSERT_EQ(Bits(whole[j]), Bits(Unwritten));
    for (int32_t k : {7, 8, 9, 13, 14, 27, 57, 58, 299, 513, 519, 520, 1031, 1543, bars - 1}) {
      Prices part{{full.high.begin(), full.high.begin() + k},
                  {full.low.begin(), full.low.begin() + k}};
      const std::vector<float> r = CallGuarded(part, selector);
      for (size_t j = 0; j < static_cast<size_t>(k); ++j) {
        ASSERT_EQ(Bits(r[j]), Bits(whole[j]))
            << "selector " << selector << ", k " << k << ", bar " << j;
      }
    }
  }
  const Prices again = Noisy(bars);
  EXPECT_EQ(full.high, again.high);
  EXPECT_EQ(full.low, again.low);
}

// A host may pass one of its price arrays as the result array.
TEST(Entry, ResultMayBeOneOfThePriceArrays) {
  const Prices p = Noisy(200);
  for (int32_t selector : AllSelectors) {
    const std::vector<float> expected = Call(p, selector);
    Prices inHigh = p;
    CyclePeriod(inHigh.high.data(), inHigh.low.data(), selector, inHigh.count(),
                inHigh.high.data());
    Prices inLow = p;
    CyclePeriod(inLow.high.data(), inLow.low.data(), selector, inLow.count(), inLow.low.data());
    for (size_t j = 0; j < expected.size(); ++j) {
      ASSERT_EQ(Bits(inHigh.high[j]), Bits(expected[j]))
          << "selector " << selector << ", bar " << j;
      ASSERT_EQ(Bits(inLow.low[j]), Bits(expected[j])) << "selector " << selector << ", bar " << j;
    }
  }
}

// Work memory that fails on the k-th request and records what is live.
struct FailingMemory {
  static inline int failAt = 0;
  static inline int requests = 0;
  static inline std::set<void*> live;

  static void* Obtain(size_t bytes) {
    if (++requests == failAt) return nullptr;
    void* block = std::malloc(bytes);
    live.insert(block);
    return block;
  }
  static void Release(void* block) {
    EXPECT_EQ(live.erase(block), 1U) << "released a block that was not obtained";
    std::free(block);
  }
};

TEST(Entry, AFailedWorkMemoryRequestLeavesResultUntouchedAndLeaksNothing) {
  const Prices p = Noisy(100);
  const WorkMemory memory{FailingMemory::Obtain, FailingMemory::Release};
  for (int32_t selector : {SmoothPeriod, InPhase, Snr}) {
    for (int k = 1; k <= 11; ++k) {
      FailingMemory::failAt = k;
      FailingMemory::requests = 0;
      std::vector<float> r(100, Unwritten);
      RunCyclePeriod(p.high.data(), p.low.data(), selector, p.count(), r.data(), memory);
      EXPECT_EQ(FailingMemory::requests, k) << "requests after a failure";
      EXPECT_TRUE(FailingMemory::live.empty()) << "leaked after failing request " << k;
      for (float v : r) ASSERT_EQ(Bits(v), Bits(Unwritten)) << "request " << k;
    }
    // Without a failure: exactly eleven requests, all released.
    FailingMemory::failAt = 0;
    FailingMemory::requests = 0;
    std::vector<float> r(100, Unwritten);
    RunCyclePeriod(p.high.data(), p.low.data(), selector, p.count(), r.data(), memory);
    EXPECT_EQ(FailingMemory::requests, 11);
    EXPECT_TRUE(FailingMemory::live.empty());
    EXPECT_EQ(Bits(r[99]), Bits(Call(p, selector)[99]));
  }
}

TEST(Entry, ACountTooLargeForMemoryIsRefusedSilently) {
  // Eleven series of 2^31 - 1 doubles are far more than a test machine
  // gives; the request fails and nothing is written. Only the first bars
  // of the caller's arrays exist: none of them may be touched.
  const Prices p = Rising(16);
  std::vector<float> r(16, Unwritten);
  const WorkMemory refuseLarge{
      [](size_t bytes) -> void* { return bytes > (1U << 20) ? nullptr : std::malloc(bytes); },
      std::free};
  RunCyclePeriod(p.high.data(), p.low.data(), SmoothPeriod, std::numeric_limits<int32_t>::max(),
                 r.data(), refuseLarge);
  for (float v : r) EXPECT_EQ(Bits(v), Bits(Unwritten));
}

}  // namespace
}  // namespace cycleperiod::test

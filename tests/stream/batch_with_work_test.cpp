// The batch call with the caller's work memory: CyclePeriod's bits and
// silences for every input, no memory request, and refused buffers that
// leave everything as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "entry/work_set.h"
#include "stream_test_support.h"

#if defined(__SSE2__) || defined(_M_X64)
#include <xmmintrin.h>
#define HAS_SSE_CONTROL 1
#endif

namespace cycleperiod::test {
namespace {

// Selectors past both ends of the codes too: they mark the warm-up only.
constexpr int32_t Selectors[] = {-1, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 1000};

// Counts around the warm-up, the period search's window and the blocks of
// the bar loop (512 bars).
constexpr int32_t Counts[] = {1, 6, 7, 8, 9, 50, 51, 57, 511, 512, 513, 1024, 1031, 2600};

// Work memory aligned to a cache line, filled with a NaN of its own, so
// that a value left from an earlier call or never written would show.
struct Work {
  explicit Work(int64_t bytes) : doubles(static_cast<size_t>(bytes) / 8 + 8, std::nan("7")) {}
  void* at() {
    const auto address = reinterpret_cast<std::uintptr_t>(doubles.data());
    return doubles.data() + (64 - address % 64) % 64 / 8;
  }
  std::vector<double> doubles;
};

// CyclePeriodWithWork with `result` pre-filled with Unwritten and a guard
// past `count`, as CallGuarded calls CyclePeriod.
std::vector<float> CallWithWork(const Prices& p, int32_t selector, void* work, int64_t bytes,
                                int32_t* status = nullptr) {
  std::vector<float> result(p.high.size() + 8, Unwritten);
  const int32_t code = CyclePeriodWithWork(p.high.data(), p.low.data(), selector, p.count(),
                                           result.data(), work, bytes);
  if (status != nullptr) *status = code;
  EXPECT_TRUE(status != nullptr || code == CYCLEPERIOD_STREAM_OK) << code;
  return result;
}

TEST(BatchWithWork, GivesCyclePeriodsBitsForEverySeriesSelectorAndCount) {
  // One buffer for every call, as a host keeps it: nothing a call leaves in
  // it may change the next.
  Work work(CyclePeriodWorkBytes(Counts[std::size(Counts) - 1]));
  for (const char* kind : SpecialKinds) {
    const Prices whole = Special(kind, Counts[std::size(Counts) - 1]);
    for (int32_t count : Counts) {
      const Prices p{{whole.high.begin(), whole.high.begin() + count},
                     {whole.low.begin(), whole.low.begin() + count}};
      for (int32_t selector : Selectors) {
        const std::vector<float> got =
            CallWithWork(p, selector, work.at(), CyclePeriodWorkBytes(count));
        ASSERT_EQ(FirstDifference(got, CallGuarded(p, selector)), "")
            << kind << ", " << count << " bars, selector " << selector;
      }
    }
  }
}

TEST(BatchWithWork, GivesCyclePeriodsBitsOverManyRandomSeries) {
  // Random lengths and periods, a buffer larger than needed and misplaced
  // by a double from the last call's start.
  std::mt19937 random(33);
  Work work(CyclePeriodWorkBytes(5000) + 64);
  for (int series = 0; series < 200; ++series) {
    const auto count = static_cast<int32_t>(7 + random() % 4993);
    const auto seed = static_cast<uint32_t>(random());
    const Prices p = Noisy(count, seed, 4.0 + static_cast<double>(random() % 60));
    const auto selector = static_cast<int32_t>(1 + random() % 10);
    auto* at = static_cast<double*>(work.at()) + series % 8;
    const std::vector<float> got =
        CallWithWork(p, selector, at, CyclePeriodWorkBytes(count) + 8 * (series % 3));
    ASSERT_EQ(FirstDifference(got, CallGuarded(p, selector)), "")
        << count << " bars, selector " << selector << ", series " << series;
  }
}

TEST(BatchWithWork, ResultMayBeOneOfThePriceArrays) {
  const Prices p = Special("nan", 700);
  Work work(CyclePeriodWorkBytes(p.count()));
  for (int32_t selector = 1; selector <= 10; ++selector) {
    const std::vector<float> expected = Call(p, selector);
    Prices in = p;
    ASSERT_EQ(CyclePeriodWithWork(in.high.data(), in.low.data(), selector, in.count(),
                                  in.low.data(), work.at(), CyclePeriodWorkBytes(in.count())),
              CYCLEPERIOD_STREAM_OK);
    EXPECT_EQ(FirstDifference(in.low, expected), "") << "selector " << selector;
  }
}

TEST(BatchWithWork, CallsThatComputeNothingTakeNoNoticeOfTheWork) {
  // What CyclePeriod writes (nothing, or the warm-up marks), returning 0,
  // whatever the work memory: none, too small, misaligned.
  const Prices p = Noisy(20);
  std::vector<float> r(30, Unwritten);
  char unaligned[16];
  for (void* work : {static_cast<void*>(nullptr), static_cast<void*>(unaligned + 1)}) {
    for (int64_t bytes : {int64_t{-1}, int64_t{0}, int64_t{3}}) {
      for (int32_t count : {std::numeric_limits<int32_t>::min(), -1, 0}) {
        EXPECT_EQ(CyclePeriodWithWork(p.high.data(), p.low.data(), 1, count, r.data(), work, bytes),
                  CYCLEPERIOD_STREAM_OK);
      }
      for (int32_t count : {7, 20, std::numeric_limits<int32_t>::max()}) {
        EXPECT_EQ(CyclePeriodWithWork(nullptr, p.low.data(), 1, count, r.data(), work, bytes), 0);
        EXPECT_EQ(CyclePeriodWithWork(p.high.data(), nullptr, 1, count, r.data(), work, bytes), 0);
        EXPECT_EQ(CyclePeriodWithWork(p.high.data(), p.low.data(), 1, count, nullptr, work, bytes),
                  0);
      }
      for (float v : r) ASSERT_EQ(Bits(v), Bits(Unwritten));
      const Prices few = Noisy(6);
      int32_t status = 1;
      EXPECT_EQ(FirstDifference(CallWithWork(few, 1, work, bytes, &status), CallGuarded(few, 1)),
                "");
      EXPECT_EQ(status, CYCLEPERIOD_STREAM_OK);
    }
  }
}

TEST(BatchWithWork, WorkBytesCoverTheElevenSeriesForEveryCount) {
  for (int32_t count : {std::numeric_limits<int32_t>::min(), -1, 0, 1, 6})
    EXPECT_EQ(CyclePeriodWorkBytes(count), 0) << count;
  int64_t before = 0;
  for (int32_t count : {7, 8, 9, 100, 4096, 10000, 1 << 20, std::numeric_limits<int32_t>::max()}) {
    const int64_t bytes = CyclePeriodWorkBytes(count);
    EXPECT_GE(bytes, int64_t{88} * count) << count;
    EXPECT_LE(bytes, int64_t{88} * count + 88 * 16) << count;
    EXPECT_GE(bytes, before) << count;
    EXPECT_EQ(bytes % 64, 0) << count;
    before = bytes;
  }
}

// Refused calls: the code, and nothing written, neither the result nor the
// prices.
TEST(BatchWithWork, ABufferTooSmallMisalignedOrOverlappingIsRefusedAndNothingWritten) {
  constexpr int32_t count = 600;
  const int64_t need = CyclePeriodWorkBytes(count);
  // One block holding the work memory with room on both sides, where the
  // arrays are placed to overlap it or to touch it.
  const int64_t arrayBytes = count * int64_t{sizeof(float)};
  Work block(need + 4 * arrayBytes);
  auto* base = static_cast<unsigned char*>(block.at());
  unsigned char* const work = base + 2 * arrayBytes;
  const Prices p = Noisy(count);
  auto placed = [&](unsigned char* at, const std::vector<float>& values) {
    std::memcpy(at, values.data(), static_cast<size_t>(arrayBytes));
    return reinterpret_cast<float*>(at);
  };
  const std::vector<float> unwritten(count, Unwritten);

  struct Case {
    const char* what;
    int64_t workOffset;  // from `work`
    int64_t bytes;       // given as workBytes
    int64_t arrayAt;     // where the array that moves starts, from `work`
    int which;           // 0 high, 1 low, 2 result
    int32_t expected;
  };
  const int64_t before = -arrayBytes, after = need;  // touching, not overlapping
  const Case cases[] = {
      {"exact size", 0, need, before, 2, CYCLEPERIOD_STREAM_OK},
      {"more than needed, arrays past the used part", 0, need + 4096, after, 0,
       CYCLEPERIOD_STREAM_OK},
      {"one byte short", 0, need - 1, before, 2, CYCLEPERIOD_STREAM_ERROR_CAPACITY},
      {"none", 0, 0, before, 2, CYCLEPERIOD_STREAM_ERROR_CAPACITY},
      {"negative", 0, -need, before, 2, CYCLEPERIOD_STREAM_ERROR_CAPACITY},
      {"misaligned by 4", 4, need, before, 2, CYCLEPERIOD_STREAM_ERROR_ARGUMENT},
      {"misaligned by 1", 1, need, before, 2, CYCLEPERIOD_STREAM_ERROR_ARGUMENT},
      {"high's last price in the work", 0, need, before + 4, 0, CYCLEPERIOD_STREAM_ERROR_ARGUMENT},
      {"low inside the work", 0, need, 4096, 1, CYCLEPERIOD_STREAM_ERROR_ARGUMENT},
      {"result over the work's last bytes", 0, need, need - 4, 2,
       CYCLEPERIOD_STREAM_ERROR_ARGUMENT},
  };
  for (const Case& c : cases) {
    std::vector<float> high = p.high, low = p.low, result = unwritten;
    float* arrays[3] = {high.data(), low.data(), result.data()};
    const std::vector<float>& source = c.which == 0 ? p.high : c.which == 1 ? p.low : unwritten;
    arrays[c.which] = placed(work + c.arrayAt, source);
    std::vector<unsigned char> beforeBytes(base, base + need + 4 * arrayBytes);
    const int32_t got = CyclePeriodWithWork(arrays[0], arrays[1], SmoothPeriod, count, arrays[2],
                                            work + c.workOffset, c.bytes);
    EXPECT_EQ(got, c.expected) << c.what;
    if (c.expected != CYCLEPERIOD_STREAM_OK) {
      EXPECT_TRUE(std::equal(beforeBytes.begin(), beforeBytes.end(), base)) << c.what;
      EXPECT_EQ(FirstDifference(high, p.high), "") << c.what;
      EXPECT_EQ(FirstDifference(low, p.low), "") << c.what;
      for (float v : result) ASSERT_EQ(Bits(v), Bits(Unwritten)) << c.what;
    } else {
      std::vector<float> values(arrays[2], arrays[2] + count);
      EXPECT_EQ(FirstDifference(values, Call(p, SmoothPeriod)), "") << c.what;
    }
  }
  // A NULL buffer however large it is said to be.
  std::vector<float> result = unwritten;
  EXPECT_EQ(CyclePeriodWithWork(p.high.data(), p.low.data(), 1, count, result.data(), nullptr,
                                std::numeric_limits<int64_t>::max()),
            CYCLEPERIOD_STREAM_ERROR_ARGUMENT);
  for (float v : result) ASSERT_EQ(Bits(v), Bits(Unwritten));
}

// Work memory that counts the requests made of it and refuses them all.
struct CountingMemory {
  static inline int requests = 0;
  static void* Obtain(size_t) {
    ++requests;
    return nullptr;
  }
  static void Release(void*) { ADD_FAILURE() << "nothing was obtained"; }
};

TEST(BatchWithWork, TheBatchLoopOverABufferRequestsNoMemory) {
  const Prices p = Special("infinite", 1100);
  Work work(WorkSetBytes(p.count()));
  const WorkMemory memory{CountingMemory::Obtain, CountingMemory::Release};
  for (int32_t selector : Selectors) {
    std::vector<float> r(p.high.size() + 8, Unwritten);
    CountingMemory::requests = 0;
    RunCyclePeriod(p.high.data(), p.low.data(), selector, p.count(), r.data(), memory, work.at());
    EXPECT_EQ(CountingMemory::requests, 0) << "selector " << selector;
    EXPECT_EQ(FirstDifference(r, CallGuarded(p, selector)), "") << "selector " << selector;
  }
}

TEST(BatchWithWork, ThreadsEachWithABufferOfTheirOwnAgreeWithCyclePeriod) {
  constexpr size_t threads = 8;
  std::vector<Prices> series;
  std::vector<int32_t> selectors;
  std::vector<std::vector<float>> expected;
  for (size_t t = 0; t < threads; ++t) {
    series.push_back(
        Special(SpecialKinds[t % std::size(SpecialKinds)], 1500 + 97 * static_cast<int32_t>(t)));
    selectors.push_back(1 + static_cast<int32_t>(t % 10));
    expected.push_back(CallGuarded(series.back(), selectors.back()));
  }
  std::vector<std::string> differences(threads);
  std::vector<std::thread> running;
  for (size_t t = 0; t < threads; ++t) {
    running.emplace_back([&, t] {
      const Prices& p = series[t];
      Work work(CyclePeriodWorkBytes(p.count()));
      for (int call = 0; call < 20 && differences[t].empty(); ++call) {
        differences[t] = FirstDifference(
            CallWithWork(p, selectors[t], work.at(), CyclePeriodWorkBytes(p.count())), expected[t]);
      }
    });
  }
  for (std::thread& thread : running) thread.join();
  for (size_t t = 0; t < threads; ++t) EXPECT_EQ(differences[t], "") << "thread " << t;
}

TEST(BatchWithWork, HostSettingsChangeNoResultAndAreKept) {
  const Prices p = Noisy(3000);
  Work work(CyclePeriodWorkBytes(p.count()));
  for (int32_t selector = 1; selector <= 10; ++selector) {
    std::vector<float> got;
    int rounding = 0;
    unsigned controlBefore = 0, controlAfter = 0;
    std::thread host([&] {
      std::fesetround(FE_TOWARDZERO);
#ifdef HAS_SSE_CONTROL
      _mm_setcsr(_mm_getcsr() | 0x8040U);  // flush to zero, denormals are zero
      controlBefore = _mm_getcsr() & ~0x3FU;
#endif
      got = CallWithWork(p, selector, work.at(), CyclePeriodWorkBytes(p.count()));
#ifdef HAS_SSE_CONTROL
      controlAfter = _mm_getcsr() & ~0x3FU;
#endif
      rounding = std::fegetround();
    });
    host.join();
    EXPECT_EQ(rounding, FE_TOWARDZERO);
    EXPECT_EQ(controlAfter, controlBefore);
    EXPECT_EQ(FirstDifference(got, CallGuarded(p, selector)), "") << "selector " << selector;
  }
}

}  // namespace
}  // namespace cycleperiod::test

// Calls from many threads at once, and arrays that end at an inaccessible
// page.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "guarded_buffer.h"
#include "test_support.h"

namespace cycleperiod::test {
namespace {

// Every call from eight threads at once equals the same call made alone.
TEST(Reliability, ThreadsAgreeWithCallsAlone) {
  struct Job {
    Prices prices;
    int32_t selector;
    std::vector<float> alone;
  };
  std::vector<Job> jobs;
  for (int32_t k = 0; k < 40; ++k) {
    // The selector cycles through 1 to 10 while the length grows by 97 bars per job, from 500 to
    // 4283, so each selector is met at several lengths.
    Job job{Noisy(500 + 97 * k, static_cast<uint32_t>(k + 1)), 1 + k % 10, {}};
    // The expected output comes from a call made before any thread starts, so the threads only
    // read the jobs.
    job.alone = Call(job.prices, job.selector);
    jobs.push_back(std::move(job));
  }
  std::vector<std::vector<std::vector<float>>> results(8);
  std::vector<std::thread> threads;
  for (size_t t = 0; t < results.size(); ++t) {
    // Each thread appends only to its own slot of results, so no two threads write the same
    // vector.
    threads.emplace_back([&jobs, &mine = results[t], t] {
      for (int round = 0; round < 5; ++round) {
        for (size_t j = 0; j < jobs.size(); ++j) {
          // The offset t * 5 starts each thread on a different job, so threads mostly run
          // different inputs at the same moment.
          const Job& job = jobs[(j + t * 5) % jobs.size()];
          mine.push_back(Call(job.prices, job.selector));
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (size_t t = 0; t < results.size(); ++t) {
    for (size_t n = 0; n < results[t].size(); ++n) {
      // Call n used j = n % 40, whatever its round; e.g. thread 2, call 45 has j 5 and job (5 +
      // 10) % 40 = 15.
      const Job& job = jobs[(n % jobs.size() + t * 5) % jobs.size()];
      ASSERT_EQ(results[t][n], job.alone) << "thread " << t << ", call " << n;
    }
  }
}

// A read or write one element past any of the three arrays would fault.
TEST(Reliability, NothingIsTouchedPastCount) {
  std::vector<int32_t> counts;
  for (int32_t count = 0; count <= 20; ++count) counts.push_back(count);
  // Counts up to 20 cover arrays shorter than the warm-up and just past it; the rest sit beside
  // 512 and well beyond.
  for (int32_t count : {57, 511, 512, 513, 2000}) counts.push_back(count);
  // Selectors -1, 0 and 11 lie outside the valid range.
  for (int32_t selector = -1; selector <= 11; ++selector) {
    for (int32_t count : counts) {
      const Prices p = Noisy(count, static_cast<uint32_t>(count + 3));
      const auto bars = static_cast<size_t>(count);
      fuzz::GuardedArray<float> high(bars), low(bars), result(bars);
      for (size_t l = 0; l < bars; ++l) {
        high[l] = p.high[l];
        low[l] = p.low[l];
        result[l] = Unwritten;
      }
      CyclePeriod(high.data(), low.data(), selector, count, result.data());
      const bool picks = selector >= SmoothPeriod && selector <= PhaseAngle;
      for (size_t l = 0; l < bars; ++l) {
        const bool written = Bits(result[l]) != Bits(Unwritten);
        // A bar must be written exactly when it lies in the warm-up or the selector is valid, so
        // unknown selectors leave later bars untouched.
        ASSERT_EQ(written, l < WarmUpBars || picks)
            << "selector " << selector << ", count " << count << ", bar " << l;
      }
    }
  }
}

}  // namespace
}  // namespace cycleperiod::test

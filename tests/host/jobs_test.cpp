// Tasks spread over threads keep to the cores a run is given.
#include "jobs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace cycleperiod::cli {
namespace {

// Counts the tasks running at once, and the most seen.
struct Gauge {
  std::atomic<int> now{0}, most{0};
  void Task() {
    const int running = ++now;
    for (int seen = most.load(); running > seen && !most.compare_exchange_weak(seen, running);) {
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    --now;
  }
};

// Three callers at once, as a run's reading, measuring and writing are,
// each asking for more threads than the run has cores; and a task that
// runs tasks of its own, which use its core.
TEST(JobThreads, TasksOfEveryCallKeepToTheCoresGiven) {
  for (const unsigned cores : {1U, 2U, 3U}) {
    LimitCores(cores);
    Gauge gauge;
    std::vector<std::thread> callers;
    for (int c = 0; c < 3; ++c) {
      callers.emplace_back([&gauge] {
        RunJobs(24, 8, [&gauge](std::size_t k) {
          if (k % 6 == 0) {
            RunJobs(4, 8, [&gauge](std::size_t) { gauge.Task(); });
          } else {
            gauge.Task();
          }
        });
        RunJobs(1, 1, [&gauge](std::size_t) { gauge.Task(); });
      });
    }
    for (std::thread& caller : callers) caller.join();
    EXPECT_LE(gauge.most.load(), static_cast<int>(cores)) << cores;
    EXPECT_EQ(gauge.now.load(), 0);
  }
  LimitCores(0);
}

TEST(JobThreads, EveryTaskRunsAndTheFirstFailureIsRethrown) {
  LimitCores(2);
  std::vector<std::atomic<int>> runs(50);
  EXPECT_THROW(RunJobs(runs.size(), 4,
                       [&runs](std::size_t k) {
                         ++runs[k];
                         if (k == 7 || k == 30) throw std::runtime_error(std::to_string(k));
                       }),
               std::runtime_error);
  EXPECT_TRUE(std::all_of(runs.begin(), runs.end(), [](const auto& r) { return r.load() == 1; }));
  try {
    RunJobs(10, 3, [](std::size_t k) {
      if (k >= 4) throw std::runtime_error(std::to_string(k));
    });
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "4");
  }
  LimitCores(0);
}

}  // namespace
}  // namespace cycleperiod::cli

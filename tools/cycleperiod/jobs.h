// Work spread over the cores: the tasks of a run (files, symbols, stretches
// of text) on a few threads, each task's result in its own place, so that
// the output is the same for any number of threads.
#pragma once

#include <cstddef>
#include <functional>

namespace cycleperiod::cli {

// The number of threads the machine runs at once (at least 1).
unsigned AllCores();

// Runs task(0) to task(count - 1) on up to `jobs` threads, this one among
// them, in any order. After all have ended, rethrows the exception of the
// lowest-numbered task that threw.
void RunJobs(std::size_t count, unsigned jobs, const std::function<void(std::size_t)>& task);

}  // namespace cycleperiod::cli

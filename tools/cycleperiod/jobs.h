// Work spread over the cores: the tasks of a run (files, symbols, stretches
// of text) on a few threads, each task's result in its own place, so that
// the output is the same for any number of threads.
#pragma once

#include <cstddef>
#include <functional>

namespace cycleperiod::cli {

// The number of threads the machine runs at once (at least 1).
unsigned AllCores();

// At most `cores` tasks of RunJobs run at once, over every call and thread
// (0, as at the start: no limit), so that a run asked for N jobs keeps to N
// cores while its reading, measuring and writing overlap. Set before any
// task runs.
void LimitCores(unsigned cores);

// Runs task(0) to task(count - 1) on up to `jobs` threads, this one among
// them, in any order. After all have ended, rethrows the exception of the
// lowest-numbered task that threw. Each task holds one of the cores while
// it runs, unless its thread holds one already (a task that runs tasks of
// its own lends them its core).
void RunJobs(std::size_t count, unsigned jobs, const std::function<void(std::size_t)>& task);

// Blocks every signal on the calling thread, a helper of the run: signals
// go to the threads that started it (which hold them back while renaming
// the outputs), never to a helper.
void BlockSignalsOnHelper();

}  // namespace cycleperiod::cli

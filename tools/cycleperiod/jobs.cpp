#include "jobs.h"

#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace cycleperiod::cli {
namespace {

// Threads kept for the whole run, so that each call does not start its own
// (a run makes a few calls per block of rows).
class Pool {
 public:
  static Pool& Shared() {
    static Pool pool(AllCores());
    return pool;
  }

  ~Pool() {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    ready_.notify_all();
    for (std::thread& thread : threads_) thread.join();
  }
  Pool(const Pool&) = delete;
  Pool& operator=(const Pool&) = delete;

  void Submit(std::function<void()> work) {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      queue_.push_back(std::move(work));
    }
    ready_.notify_one();
  }

 private:
  explicit Pool(unsigned threads) {
    try {
      for (unsigned t = 0; t < threads; ++t) threads_.emplace_back([this] { Serve(); });
    } catch (...) {
      // No more threads to be had: callers do their own work.
    }
  }

  void Serve() {
    BlockSignalsOnHelper();
    for (;;) {
      std::function<void()> work;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        ready_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        if (queue_.empty()) return;
        work = std::move(queue_.front());
        queue_.pop_front();
      }
      work();
    }
  }

  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> queue_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

// The cores that tasks may hold at once.
class Cores {
 public:
  static Cores& Shared() {
    static Cores cores;
    return cores;
  }
  void Limit(unsigned most) {
    const std::lock_guard<std::mutex> lock(mutex_);
    most_ = most;
  }
  void Take() {
    std::unique_lock<std::mutex> lock(mutex_);
    free_.wait(lock, [this] { return most_ == 0 || busy_ < most_; });
    ++busy_;
  }
  void Give() {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      --busy_;
    }
    free_.notify_one();
  }

 private:
  std::mutex mutex_;
  std::condition_variable free_;
  unsigned most_ = 0, busy_ = 0;
};

// Whether this thread holds a core: the tasks it runs meanwhile use it.
thread_local bool holdsCore = false;

// Holds a core for this thread while it lives, unless it holds one already.
class CoreHeld {
 public:
  CoreHeld() : taken_(!holdsCore) {
    if (!taken_) return;
    Cores::Shared().Take();
    holdsCore = true;
  }
  ~CoreHeld() {
    if (!taken_) return;
    holdsCore = false;
    Cores::Shared().Give();
  }
  CoreHeld(const CoreHeld&) = delete;
  CoreHeld& operator=(const CoreHeld&) = delete;

 private:
  bool taken_;
};

// One call's tasks: taken by number by the caller and its helpers. A helper
// that starts late finds them all taken and touches nothing else.
struct Batch {
  std::size_t count = 0;
  const std::function<void(std::size_t)>* task = nullptr;
  std::atomic<std::size_t> next{0};
  std::vector<std::exception_ptr> failures;
  std::mutex mutex;
  std::condition_variable finished;
  std::size_t done = 0;  // guarded by mutex

  void Work() {
    // A core first, so that no task is taken while its thread waits; then
    // kept for every task this thread takes (given back and taken again
    // between tasks, it would wake a waiting thread for nothing).
    const CoreHeld core;
    for (;;) {
      const std::size_t i = next.fetch_add(1, std::memory_order_relaxed);
      if (i >= count) return;
      try {
        (*task)(i);
      } catch (...) {
        failures[i] = std::current_exception();
      }
      const std::lock_guard<std::mutex> lock(mutex);
      if (++done == count) finished.notify_all();
    }
  }
};

}  // namespace

unsigned AllCores() { return std::max(1U, std::thread::hardware_concurrency()); }

void BlockSignalsOnHelper() {
  sigset_t all;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, nullptr);
}

void LimitCores(unsigned cores) { Cores::Shared().Limit(cores); }

void RunJobs(std::size_t count, unsigned jobs, const std::function<void(std::size_t)>& task) {
  const std::size_t threads = std::min<std::size_t>(std::max(1U, jobs), count);
  if (threads <= 1) {
    for (std::size_t i = 0; i < count; ++i) {
      const CoreHeld core;
      task(i);
    }
    return;
  }
  const auto batch = std::make_shared<Batch>();
  batch->count = count;
  batch->task = &task;
  batch->failures.resize(count);
  for (std::size_t t = 1; t < threads; ++t) Pool::Shared().Submit([batch] { batch->Work(); });
  batch->Work();
  // The failures taken out of the batch once every task has ended: a helper
  // that starts late may hold the batch last, and the exceptions must not be
  // freed on its thread while the caller still reads them.
  std::vector<std::exception_ptr> failures;
  {
    std::unique_lock<std::mutex> lock(batch->mutex);
    batch->finished.wait(lock, [&] { return batch->done == count; });
    failures = std::move(batch->failures);
  }
  for (const std::exception_ptr& failure : failures) {
    if (failure) std::rethrow_exception(failure);
  }
}

}  // namespace cycleperiod::cli

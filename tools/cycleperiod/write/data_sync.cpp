/*
 * Runs fdatasync on a thread the constructor starts: Request and Stop set flags under one mutex
 * and wake that thread, and Stop joins it.
 */
#include "write/data_sync.h"

#include <unistd.h>

#include <cerrno>

#include "jobs.h"

namespace cycleperiod::cli {

DataSync::DataSync(int fd) : fd_(fd), thread_([this] { Serve(); }) {}

void DataSync::Request() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    requested_ = true;
  }
  asked_.notify_one();
}

int DataSync::Stop() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  asked_.notify_one();
  if (thread_.joinable()) thread_.join();
  return error_;
}

void DataSync::Serve() {
  BlockSignalsOnHelper();
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    asked_.wait(lock, [this] { return requested_ || stopping_; });
    // Stopping wins over a pending request.
    if (stopping_) return;
    requested_ = false;
    // Unlocked while syncing so Request never waits; requests made meanwhile merge into one next
    // sync.
    lock.unlock();
    const int error = fdatasync(fd_) == 0 ? 0 : errno;
    lock.lock();
    if (error_ == 0) error_ = error;
  }
}

}  // namespace cycleperiod::cli

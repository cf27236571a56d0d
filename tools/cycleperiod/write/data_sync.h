// Syncs a file's data to the disk on a thread of its own while the file is
// still being written, so that the fsync that ends the writing finds little
// left to do: syncing is slow in proportion to the data not yet synced, and
// the writer need not wait for it meanwhile.
#pragma once

#include <condition_variable>
#include <mutex>
#include <thread>

namespace cycleperiod::cli {

class DataSync {
 public:
  // The descriptor must stay open until Stop returns.
  explicit DataSync(int fd);
  ~DataSync() { Stop(); }
  DataSync(const DataSync&) = delete;
  DataSync& operator=(const DataSync&) = delete;

  // Asks for the data written so far to be synced (at once if the thread
  // is idle; else once it is). Never waits.
  void Request();

  // Waits for a sync under way, ends the thread and returns the first
  // error a sync gave (an errno value; 0 for none). A failed write may be
  // reported to this sync alone: the caller must report it.
  int Stop();

 private:
  void Serve();

  int fd_;
  std::mutex mutex_;
  std::condition_variable asked_;
  bool requested_ = false, stopping_ = false;
  int error_ = 0;
  std::thread thread_;
};

}  // namespace cycleperiod::cli

// The output of a run that follows a feed: every text is written at once
// (nothing waits in a buffer, so an interrupt leaves every row written so
// far), and a file is appended to in place, never replaced.
#pragma once

#include <cstddef>
#include <string>

#include "write/byte_sink.h"

namespace cycleperiod::cli {

class LiveOutput : public ByteSink {
 public:
  // What a file holds already, as CSV records (a quoted field may hold
  // line ends).
  struct Held {
    std::string header;          // its first record, with its line end; empty: none
    std::size_t rows = 0;        // records after the header
    std::string lastRow;         // the last of them, with its line end
    std::size_t unfinished = 0;  // bytes after the last whole record
  };

  // Opens `path` to append to (created with 0666 less the umask when it is
  // not there), or the descriptor it names, and reads what a file holds
  // already; throws std::runtime_error when it cannot be written or read.
  explicit LiveOutput(const std::string& path);
  ~LiveOutput() override;
  LiveOutput(const LiveOutput&) = delete;
  LiveOutput& operator=(const LiveOutput&) = delete;

  // Nothing for a new or empty file, or a descriptor.
  const Held& held() const { return held_; }

  // The first write cuts an unfinished last record off first, so that the
  // file changes only once there is something to add.
  void Write(std::string_view bytes) override;

 private:
  void ReadHeld();

  std::string path_;
  int fd_ = -1;
  bool owned_ = false;
  Held held_;
  long long cutAt_ = -1;  // where an unfinished record begins, until it is cut
};

}  // namespace cycleperiod::cli

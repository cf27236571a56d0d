// The output of a run that follows a feed: every text is written at once
// (nothing waits in a buffer, so an interrupt leaves every row written so
// far), and a file is appended to in place, never replaced.
#pragma once

#include <string>

#include "write/byte_sink.h"

namespace cycleperiod::cli {

class LiveOutput : public ByteSink {
 public:
  // Opens `path` to append to (created with 0666 less the umask when it is
  // not there), or the descriptor it names; throws std::runtime_error when
  // it cannot be written.
  explicit LiveOutput(const std::string& path);
  ~LiveOutput() override;
  LiveOutput(const LiveOutput&) = delete;
  LiveOutput& operator=(const LiveOutput&) = delete;

  // True when the output holds nothing yet (a new or empty file), so that
  // it needs a header; a descriptor always does.
  bool empty() const { return empty_; }

  void Write(std::string_view bytes) override;

 private:
  std::string path_;
  int fd_ = -1;
  bool owned_ = false;
  bool empty_ = true;
};

}  // namespace cycleperiod::cli

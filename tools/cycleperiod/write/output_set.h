// The output files of a run, committed together: every one is written
// completely (and flushed to the disk) before any replaces an existing file,
// so a failure leaves every old file as it was.
//
// A regular file (or a new one) is written under a temporary name in its
// folder and renamed into place, keeping the replaced file's permission bits
// and owner; a new file gets 0666 less the umask. "-", /dev/stdout,
// /dev/stderr, /dev/fd/N and /proc/self/fd/N name descriptors the run
// already holds: they are written in place at their current position. Any
// other file that is not regular (a device, a pipe, a socket) is written
// through the descriptor that opening it gives.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "write/byte_sink.h"

namespace cycleperiod::cli {

// True when the two names lead to the same file (or the same descriptor),
// or would create the same new file.
bool SameFile(const std::string& a, const std::string& b);

// The name of an output in messages: the path, or "standard output".
std::string OutputName(const std::string& path);

class OutputSet {
 public:
  class Output;

  OutputSet();
  ~OutputSet();  // removes the temporary files of an uncommitted set
  OutputSet(const OutputSet&) = delete;
  OutputSet& operator=(const OutputSet&) = delete;

  // Opens an output; throws std::runtime_error when it cannot be written
  // (a file the user may not write is refused, as the shell's > does).
  ByteSink& Add(const std::string& path);

  // Flushes every output, then renames the temporary files into place.
  // Throws std::runtime_error on the first failure; before the renames that
  // leaves every existing file as it was.
  void Commit();

 private:
  std::vector<std::unique_ptr<Output>> outputs_;
};

}  // namespace cycleperiod::cli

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

#include <sys/types.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "write/byte_sink.h"

namespace cycleperiod::cli {

// True when the two names lead to the same file (or the same descriptor),
// or would create the same new file.
bool SameFile(const std::string& a, const std::string& b);

// The name of an output in messages: the path, or "standard output".
std::string OutputName(const std::string& path);

// Files named so far, each with what it is, to tell whether another name
// leads to one of them (as SameFile tells for two names).
class FileSet {
 public:
  void Add(const std::string& path, const std::string& what);
  // What the file that `path` leads to is, or null when it is none of them.
  const std::string* Find(const std::string& path) const;

 private:
  std::map<int, std::string> descriptors_;
  std::map<std::pair<dev_t, ino_t>, std::string> existing_;  // regular files
  std::map<std::string, std::string> created_;               // by their resolved names
};

class OutputSet {
 public:
  class Output;

  OutputSet();
  // Removes the temporary files of an uncommitted set, and the folders it
  // created that are empty.
  ~OutputSet();
  OutputSet(const OutputSet&) = delete;
  OutputSet& operator=(const OutputSet&) = delete;

  // Opens an output; throws std::runtime_error when it cannot be written
  // (a file the user may not write is refused, as the shell's > does).
  // Outputs may be added, written and finished from several threads, each
  // output by one thread.
  ByteSink& Add(const std::string& path);

  // Creates a folder for outputs, and those above it that are missing.
  // Throws std::filesystem::filesystem_error when it cannot.
  void MakeFolder(const std::string& path);

  // Flushes an output file written completely and closes it, so that a run
  // of many files does not hold them all open; it is renamed with the rest.
  // (Outputs written in place are finished by Commit.)
  void Finish(ByteSink& output);

  // Flushes every output, then renames the temporary files into place.
  // Every final name is checked when its output is added, so a rename
  // rarely fails; when one does, the files already replaced are put back
  // (from second names, hard links, taken before the first rename) and new
  // ones removed. Throws std::runtime_error on the first failure, which
  // leaves every existing file as it was (a crash in the middle of the
  // renames can still leave some replaced and others not).
  void Commit();

 private:
  std::mutex mutex_;  // guards outputs_
  std::vector<std::unique_ptr<Output>> outputs_;
  std::vector<std::string> folders_;  // created, each after the one it is in
  bool committed_ = false;
};

}  // namespace cycleperiod::cli

// An output file that appears only when complete: written under a temporary
// name in the same folder, then renamed into place. Devices and pipes are
// written directly.
#pragma once

#include <cstdio>
#include <string>

namespace cycleperiod::cli {

class AtomicFile {
 public:
  // Creates the temporary file; throws std::runtime_error when it cannot.
  explicit AtomicFile(std::string path);
  ~AtomicFile();  // removes the temporary file unless committed
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  std::FILE* stream() { return stream_; }
  const std::string& path() const { return path_; }

  // Closes the temporary file and renames it over `path`; throws
  // std::runtime_error on failure, leaving `path` as it was.
  void Commit();

 private:
  std::string path_;
  std::string temporary_;
  std::FILE* stream_ = nullptr;
  bool committed_ = false;
  bool direct_ = false;  // a device or pipe, written in place
};

}  // namespace cycleperiod::cli

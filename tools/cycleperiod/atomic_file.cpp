#include "atomic_file.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <random>
#include <stdexcept>

#ifdef _WIN32
#include <windows.h>
#endif

namespace cycleperiod::cli {
namespace {

std::string Failure(const std::string& what, const std::string& path) {
  return "cannot " + what + " '" + path + "': " + std::strerror(errno);
}

bool ReplaceFile(const std::string& from, const std::string& to) {
#ifdef _WIN32
  return MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
#else
  return std::rename(from.c_str(), to.c_str()) == 0;
#endif
}

}  // namespace

AtomicFile::AtomicFile(std::string path) : path_(std::move(path)) {
  namespace fs = std::filesystem;
  std::error_code error;
  // A link is followed, so that the file it names is replaced, not the link.
  for (int depth = 0; depth < 40 && fs::is_symlink(fs::symlink_status(path_, error)); ++depth) {
    const fs::path link(path_);
    const fs::path target = fs::read_symlink(link, error);
    if (error) break;
    path_ = (target.is_absolute() ? target : link.parent_path() / target).string();
  }
  // A device or a pipe (/dev/null, /dev/stdout) is written as it is:
  // there is nothing to replace.
  const fs::file_status status = fs::status(path_, error);
  if (fs::exists(status) && !fs::is_regular_file(status)) {
    direct_ = true;
    stream_ = std::fopen(path_.c_str(), "wb");
    if (stream_ == nullptr) throw std::runtime_error(Failure("write", path_));
    return;
  }
  // A fresh name beside the target, so that the rename stays on one file
  // system; "x" refuses to open a file that exists already.
  std::random_device entropy;
  for (int attempt = 0; attempt < 16 && stream_ == nullptr; ++attempt) {
    temporary_ = path_ + ".tmp" + std::to_string(entropy());
    stream_ = std::fopen(temporary_.c_str(), "wbx");
    if (stream_ == nullptr && errno != EEXIST) break;
  }
  if (stream_ == nullptr) throw std::runtime_error(Failure("write", path_));
}

AtomicFile::~AtomicFile() {
  if (stream_ != nullptr) std::fclose(stream_);
  if (!committed_ && !direct_) std::remove(temporary_.c_str());
}

void AtomicFile::Commit() {
  const bool flushed = std::fflush(stream_) == 0;
  const bool closed = std::fclose(stream_) == 0;
  stream_ = nullptr;
  if (!flushed || !closed) throw std::runtime_error(Failure("write", path_));
  if (!direct_ && !ReplaceFile(temporary_, path_))
    throw std::runtime_error(Failure("replace", path_));
  committed_ = true;
}

}  // namespace cycleperiod::cli

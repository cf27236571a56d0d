/*
 * Opens a file to append to, or adopts the descriptor a name stands for. A nonempty regular file
 * is scanned through a second, read-only descriptor to find its header, its count of records, its
 * last record and any unfinished tail. Write later cuts that tail off once, then appends.
 */
#include "write/live_output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "write/descriptors.h"
#include "write/output_set.h"

namespace cycleperiod::cli {
namespace {

std::runtime_error Failure(const std::string& what, const std::string& path, int error) {
  return std::runtime_error("cannot " + what + " '" + OutputName(path) +
                            "': " + std::strerror(error));
}

// Reads `size` bytes at `at`; false (with errno set) when it cannot.
bool ReadAt(int fd, char* into, std::size_t size, off_t at) {
  while (size > 0) {
    const ssize_t got = pread(fd, into, size, at);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      if (got == 0) errno = EIO;  // shorter than it was a moment ago
      return false;
    }
    into += got;
    size -= static_cast<std::size_t>(got);
    at += got;
  }
  return true;
}

}  // namespace

LiveOutput::LiveOutput(const std::string& path) : path_(path) {
  fd_ = NamedDescriptor(path);
  if (fd_ >= 0) {
    const int flags = fcntl(fd_, F_GETFL);
    if (flags < 0) throw Failure("write", path_, errno);
    // A descriptor open only for reading is refused up front, with EBADF.
    if ((flags & O_ACCMODE) == O_RDONLY) throw Failure("write", path_, EBADF);
    return;
  }
  fd_ = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOCTTY | O_CLOEXEC, 0666);
  if (fd_ < 0) throw Failure("write", path_, errno);
  owned_ = true;
  ReadHeld();
}

LiveOutput::~LiveOutput() {
  if (owned_) close(fd_);
}

void LiveOutput::ReadHeld() {
  struct stat status {};
  // A failing fstat, a file that is not regular, or an empty file leaves nothing held.
  if (fstat(fd_, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size == 0) return;
  const int in = open(path_.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC);
  if (in < 0) throw Failure("read", path_, errno);
  // Records end at a line feed outside quotes; a doubled quote inside a
  // quoted field flips twice.
  std::vector<char> buffer(std::size_t{1} << 20);
  bool quoted = false;
  std::size_t records = 0;
  off_t headerEnd = 0, lastBegin = 0, lastEnd = 0;
  // Read in chunks of at most 1 MiB; the quote state carries across chunks, so a field split
  // between two is still tracked.
  for (off_t at = 0; at < status.st_size;) {
    const auto size = static_cast<std::size_t>(
        std::min<off_t>(status.st_size - at, static_cast<off_t>(buffer.size())));
    if (!ReadAt(in, buffer.data(), size, at)) {
      const int error = errno;
      close(in);
      throw Failure("read", path_, error);
    }
    for (std::size_t k = 0; k < size; ++k) {
      if (buffer[k] == '"') {
        quoted = !quoted;
      } else if (buffer[k] == '\n' && !quoted) {
        ++records;
        lastBegin = lastEnd;
        // With three one-byte lines (6 bytes), records ends at 3, headerEnd 2, lastBegin 4 and
        // lastEnd 6, so rows is 2 and lastRow is the final 2 bytes.
        lastEnd = at + static_cast<off_t>(k) + 1;
        if (records == 1) headerEnd = lastEnd;
      }
    }
    at += static_cast<off_t>(size);
  }
  // Bytes after the last unquoted line feed, such as a row cut short by an interrupt; cutAt_ marks
  // where they start.
  held_.unfinished = static_cast<std::size_t>(status.st_size - lastEnd);
  if (held_.unfinished > 0) cutAt_ = lastEnd;
  if (records > 0) {
    held_.header.resize(static_cast<std::size_t>(headerEnd));
    held_.rows = records - 1;
  }
  if (records > 1) held_.lastRow.resize(static_cast<std::size_t>(lastEnd - lastBegin));
  // Header and last row are read back by offset; an empty string reads nothing and succeeds.
  const bool read = ReadAt(in, held_.header.data(), held_.header.size(), 0) &&
                    ReadAt(in, held_.lastRow.data(), held_.lastRow.size(), lastBegin);
  const int error = errno;
  close(in);
  if (!read) throw Failure("read", path_, error);
}

void LiveOutput::Write(std::string_view bytes) {
  if (cutAt_ >= 0 && !bytes.empty()) {
    if (ftruncate(fd_, static_cast<off_t>(cutAt_)) != 0) throw Failure("write", path_, errno);
    // Reset after one truncate, so later writes only append at the new end.
    cutAt_ = -1;
  }
  if (!WriteAll(fd_, bytes)) throw Failure("write", path_, errno);
}

}  // namespace cycleperiod::cli

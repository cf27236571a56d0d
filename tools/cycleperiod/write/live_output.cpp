#include "write/live_output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "write/descriptors.h"
#include "write/output_set.h"

namespace cycleperiod::cli {
namespace {

std::runtime_error Failure(const std::string& path, int error) {
  return std::runtime_error("cannot write '" + OutputName(path) + "': " + std::strerror(error));
}

}  // namespace

LiveOutput::LiveOutput(const std::string& path) : path_(path) {
  fd_ = NamedDescriptor(path);
  if (fd_ >= 0) {
    const int flags = fcntl(fd_, F_GETFL);
    if (flags < 0) throw Failure(path_, errno);
    if ((flags & O_ACCMODE) == O_RDONLY) throw Failure(path_, EBADF);
    return;
  }
  fd_ = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOCTTY | O_CLOEXEC, 0666);
  if (fd_ < 0) throw Failure(path_, errno);
  owned_ = true;
  struct stat status {};
  empty_ = fstat(fd_, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size == 0;
}

LiveOutput::~LiveOutput() {
  if (owned_) close(fd_);
}

void LiveOutput::Write(std::string_view bytes) {
  if (!WriteAll(fd_, bytes)) throw Failure(path_, errno);
  if (!bytes.empty()) empty_ = false;
}

}  // namespace cycleperiod::cli

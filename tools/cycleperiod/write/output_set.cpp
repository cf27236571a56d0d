#include "write/output_set.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <stdexcept>

#include "write/signal_cleanup.h"

namespace cycleperiod::cli {
namespace {

namespace fs = std::filesystem;

std::runtime_error Failure(const std::string& what, const std::string& path, int error) {
  return std::runtime_error("cannot " + what + " '" + OutputName(path) +
                            "': " + std::strerror(error));
}

// The descriptor that a name stands for, or -1 when it names a file.
int NamedDescriptor(const std::string& path) {
  if (path == "-" || path == "/dev/stdout") return 1;
  if (path == "/dev/stderr") return 2;
  for (const std::string_view prefix : {"/dev/fd/", "/proc/self/fd/"}) {
    if (path.compare(0, prefix.size(), prefix) != 0) continue;
    const std::string digits = path.substr(prefix.size());
    if (digits.empty() || digits.size() > 9 ||
        digits.find_first_not_of("0123456789") != std::string::npos)
      return -1;
    return std::atoi(digits.c_str());
  }
  return -1;
}

// A link is followed, so that the file it names is replaced, not the link.
std::string FollowLinks(std::string path) {
  std::error_code error;
  for (int depth = 0; depth < 40 && fs::is_symlink(fs::symlink_status(path, error)); ++depth) {
    const fs::path link(path);
    const fs::path target = fs::read_symlink(link, error);
    if (error) break;
    path = (target.is_absolute() ? target : link.parent_path() / target).string();
  }
  return path;
}

mode_t CurrentUmask() {
  const mode_t mask = umask(0);
  umask(mask);
  return mask;
}

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

}  // namespace

std::string OutputName(const std::string& path) { return path == "-" ? "standard output" : path; }

bool SameFile(const std::string& a, const std::string& b) {
  const int fdA = NamedDescriptor(a), fdB = NamedDescriptor(b);
  if (fdA >= 0 || fdB >= 0) return fdA == fdB;
  struct stat sa {
  }, sb{};
  const bool hasA = stat(a.c_str(), &sa) == 0, hasB = stat(b.c_str(), &sb) == 0;
  if (hasA && hasB) return S_ISREG(sa.st_mode) && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
  if (hasA || hasB) return false;
  std::error_code error;
  const auto resolved = [&error](const std::string& path) {
    return fs::weakly_canonical(fs::absolute(FollowLinks(path), error), error);
  };
  return resolved(a) == resolved(b);
}

class OutputSet::Output : public ByteSink {
 public:
  explicit Output(const std::string& path) : path_(path) {
    const int named = NamedDescriptor(path);
    if (named >= 0) {
      // A descriptor the run holds: written where it stands, never closed.
      const int flags = fcntl(named, F_GETFL);
      if (flags < 0) throw Failure("write", path_, errno);
      if ((flags & O_ACCMODE) == O_RDONLY) throw Failure("write", path_, EBADF);
      fd_ = named;
      return;
    }
    const std::string target = FollowLinks(path);
    struct stat status {};
    const bool exists = stat(target.c_str(), &status) == 0;
    if (exists && !S_ISREG(status.st_mode)) {
      // A device, a pipe or a socket: nothing to replace.
      fd_ = open(target.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
      if (fd_ < 0) throw Failure("write", path_, errno);
      owned_ = true;
      return;
    }
    if (exists && access(target.c_str(), W_OK) != 0) throw Failure("write", path_, errno);
    replaced_ = exists;
    mode_ = exists ? (status.st_mode & 07777) : (0666 & ~CurrentUmask());
    owner_ = status.st_uid;
    group_ = status.st_gid;
    OpenTemporary(target);
  }

  ~Output() override {
    if (owned_ && fd_ >= 0) close(fd_);
    if (!temporary_.empty() && !renamed_) unlink(temporary_.c_str());
    ForgetTemporary(slot_);
  }

  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;

  void Write(std::string_view bytes) override {
    buffer_.append(bytes);
    if (buffer_.size() >= (1U << 20)) Flush();
  }

  bool replaces() const { return !temporary_.empty(); }

  // Everything written, and on the disk when it is a file to rename.
  void Finish() {
    Flush();
    if (replaces()) {
      // The owner first: changing it may clear the set-user-ID bits.
      if (replaced_ && fchown(fd_, owner_, group_) != 0 && errno != EPERM)
        throw Failure("write", path_, errno);
      if (fchmod(fd_, mode_) != 0 || fsync(fd_) != 0) throw Failure("write", path_, errno);
    }
    if (owned_) {
      const int fd = fd_;
      fd_ = -1;
      if (close(fd) != 0) throw Failure("write", path_, errno);
    }
  }

  void Rename() {
    if (!replaces()) return;
    if (std::rename(temporary_.c_str(), target_.c_str()) != 0)
      throw Failure("replace", path_, errno);
    renamed_ = true;
    ForgetTemporary(slot_);
    slot_ = -1;
  }

  void SyncFolder() const {
    if (!replaces()) return;
    const int dir = open(
        fs::path(target_).parent_path().empty() ? "." : fs::path(target_).parent_path().c_str(),
        O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return;
    fsync(dir);  // best effort: the renames are done
    close(dir);
  }

 private:
  // A fresh name beside the target, so that the rename stays on one file
  // system; hidden, and short enough for the folder's name limit.
  void OpenTemporary(const std::string& target) {
    target_ = target;
    const fs::path full(target);
    const std::string folder = full.parent_path().empty() ? "." : full.parent_path().string();
    const long limit = pathconf(folder.c_str(), _PC_NAME_MAX);
    const std::size_t nameMax = limit > 0 ? static_cast<std::size_t>(limit) : 255;
    constexpr std::string_view Suffix = ".XXXXXX.tmp";
    std::string base = full.filename().string();
    if (base.size() + 1 + Suffix.size() > nameMax) base.resize(nameMax - 1 - Suffix.size());
    temporary_ = (full.parent_path() / ("." + base + std::string(Suffix))).string();
    fd_ = mkostemps(temporary_.data(), 4, O_CLOEXEC);
    if (fd_ < 0) {
      const int error = errno;
      temporary_.clear();
      throw Failure("write", path_, error);
    }
    owned_ = true;
    slot_ = RegisterTemporary(temporary_.c_str());
  }

  void Flush() {
    if (fd_ < 0 || buffer_.empty()) return;
    const bool ok = WriteAll(fd_, buffer_);
    buffer_.clear();
    if (!ok) throw Failure("write", path_, errno);
  }

  std::string path_;       // as given, for messages
  std::string target_;     // the file replaced
  std::string temporary_;  // empty when written in place
  std::string buffer_;
  int fd_ = -1;
  bool owned_ = false;
  bool replaced_ = false;
  bool renamed_ = false;
  int slot_ = -1;
  mode_t mode_ = 0;
  uid_t owner_ = 0;
  gid_t group_ = 0;
};

OutputSet::OutputSet() { InstallSignalCleanup(); }
OutputSet::~OutputSet() = default;

ByteSink& OutputSet::Add(const std::string& path) {
  outputs_.push_back(std::make_unique<Output>(path));
  return *outputs_.back();
}

void OutputSet::Commit() {
  // Files to rename first, so that an output written in place is not
  // followed by a failure that keeps the others from appearing.
  for (const auto& output : outputs_) {
    if (output->replaces()) output->Finish();
  }
  for (const auto& output : outputs_) {
    if (!output->replaces()) output->Finish();
  }
  {
    const SignalsHeld held;
    for (const auto& output : outputs_) output->Rename();
  }
  for (const auto& output : outputs_) output->SyncFolder();
}

}  // namespace cycleperiod::cli

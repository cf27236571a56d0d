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

#include "write/descriptors.h"
#include "write/signal_cleanup.h"

namespace cycleperiod::cli {
namespace {

namespace fs = std::filesystem;

std::runtime_error Failure(const std::string& what, const std::string& path, int error) {
  return std::runtime_error("cannot " + what + " '" + OutputName(path) +
                            "': " + std::strerror(error));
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
    // Small texts gathered; a large one written as it is, after them
    // (copying it would cost more than the call it saves).
    if (buffer_.size() + bytes.size() < WriteSize) {
      buffer_.append(bytes);
      return;
    }
    Flush();
    Send(bytes);
  }

  bool replaces() const { return !temporary_.empty(); }

  // Everything written, and on the disk when it is a file to rename.
  void Finish() {
    if (finished_) return;
    finished_ = true;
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
    if (buffer_.empty()) return;
    const bool ok = fd_ < 0 || WriteAll(fd_, buffer_);
    buffer_.clear();
    if (!ok) throw Failure("write", path_, errno);
  }

  void Send(std::string_view bytes) {
    if (fd_ >= 0 && !WriteAll(fd_, bytes)) throw Failure("write", path_, errno);
  }

  static constexpr std::size_t WriteSize = std::size_t{1} << 20;

  std::string path_;       // as given, for messages
  std::string target_;     // the file replaced
  std::string temporary_;  // empty when written in place
  std::string buffer_;
  int fd_ = -1;
  bool owned_ = false;
  bool replaced_ = false;
  bool renamed_ = false;
  bool finished_ = false;
  int slot_ = -1;
  mode_t mode_ = 0;
  uid_t owner_ = 0;
  gid_t group_ = 0;
};

OutputSet::OutputSet() { InstallSignalCleanup(); }
OutputSet::~OutputSet() = default;

ByteSink& OutputSet::Add(const std::string& path) {
  auto output = std::make_unique<Output>(path);
  const std::lock_guard<std::mutex> lock(mutex_);
  outputs_.push_back(std::move(output));
  return *outputs_.back();
}

void OutputSet::Finish(ByteSink& sink) {
  // Outputs written in place are finished at the commit, after the files.
  Output& output = static_cast<Output&>(sink);
  if (output.replaces()) output.Finish();
}

void OutputSet::Commit() {
  const std::lock_guard<std::mutex> lock(mutex_);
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

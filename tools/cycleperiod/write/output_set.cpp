#include "write/output_set.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <system_error>

#include "write/data_sync.h"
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
  FileSet set;
  set.Add(a, "");
  return set.Find(b) != nullptr;
}

namespace {

// The name a file that does not exist yet would be created under.
std::string Resolved(const std::string& path) {
  std::error_code error;
  return fs::weakly_canonical(fs::absolute(FollowLinks(path), error), error).string();
}

}  // namespace

void FileSet::Add(const std::string& path, const std::string& what) {
  const int fd = NamedDescriptor(path);
  struct stat status {};
  if (fd >= 0)
    descriptors_.emplace(fd, what);
  else if (stat(path.c_str(), &status) != 0)
    created_.emplace(Resolved(path), what);
  else if (S_ISREG(status.st_mode))
    existing_.emplace(std::pair{status.st_dev, status.st_ino}, what);
}

const std::string* FileSet::Find(const std::string& path) const {
  const auto in = [](const auto& map, const auto& key) {
    const auto found = map.find(key);
    return found == map.end() ? nullptr : &found->second;
  };
  const int fd = NamedDescriptor(path);
  if (fd >= 0) return in(descriptors_, fd);
  struct stat status {};
  if (stat(path.c_str(), &status) != 0) return in(created_, Resolved(path));
  return in(existing_, std::pair{status.st_dev, status.st_ino});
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
    // A name the file system refuses (too long, under a file) is refused
    // now, before any output replaces its file.
    if (!exists && errno != ENOENT) throw Failure("write", path_, errno);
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
    dataSync_.reset();  // before its descriptor is closed
    if (owned_ && fd_ >= 0) close(fd_);
    if (!temporary_.empty() && !renamed_) unlink(temporary_.c_str());
    DropBackup();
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
      if (dataSync_) {
        const int error = dataSync_->Stop();
        dataSync_.reset();
        if (error != 0) throw Failure("write", path_, error);
      }
      if (fchmod(fd_, mode_) != 0 || fsync(fd_) != 0) throw Failure("write", path_, errno);
    }
    if (owned_) {
      const int fd = fd_;
      fd_ = -1;
      if (close(fd) != 0) throw Failure("write", path_, errno);
    }
  }

  // Keeps the file to be replaced under a second name (a hard link), so
  // that Restore can put it back. A file system without hard links gets
  // none: that file cannot be put back.
  void Backup() {
    if (!replaces() || !replaced_) return;
    // The temporary's unique letters first, then others.
    std::string name = temporary_.substr(0, temporary_.size() - 4) + ".bak";
    static constexpr char Letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
      if (link(target_.c_str(), name.c_str()) == 0) {
        backup_ = name;
        return;
      }
      if (errno != EEXIST) return;
      for (std::size_t k = 0; k < 6; ++k) name[name.size() - 10 + k] = Letters[random() % 36];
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

  // Undoes Rename: the old file back in place, or a new one removed.
  // Returns false when that fails.
  bool Restore() {
    if (!renamed_) return true;
    if (replaced_) {
      if (backup_.empty() || std::rename(backup_.c_str(), target_.c_str()) != 0) return false;
      backup_.clear();
    } else if (unlink(target_.c_str()) != 0) {
      return false;
    }
    renamed_ = false;
    return true;
  }

  void DropBackup() {
    if (!backup_.empty()) unlink(backup_.c_str());
    backup_.clear();
  }

  const std::string& name() const { return path_; }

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
  // The folder's limit on the length of a name.
  std::size_t NameMax() const {
    const fs::path folder = fs::path(target_).parent_path();
    const long limit = pathconf(folder.empty() ? "." : folder.c_str(), _PC_NAME_MAX);
    return limit > 0 ? static_cast<std::size_t>(limit) : 255;
  }

  // A fresh name beside the target, so that the rename stays on one file
  // system; hidden, and short enough for the folder's name limit.
  void OpenTemporary(const std::string& target) {
    target_ = target;
    const fs::path full(target);
    const std::size_t nameMax = NameMax();
    std::string base = full.filename().string();
    if (base.size() > nameMax) throw Failure("write", path_, ENAMETOOLONG);
    constexpr std::string_view Suffix = ".XXXXXX.tmp";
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
    const std::size_t size = buffer_.size();
    buffer_.clear();
    if (!ok) throw Failure("write", path_, errno);
    SyncAsWritten(size);
  }

  void Send(std::string_view bytes) {
    if (fd_ < 0) return;
    if (!WriteAll(fd_, bytes)) throw Failure("write", path_, errno);
    SyncAsWritten(bytes.size());
  }

  // A file to rename is sent on to the disk a step at a time as it is
  // written, without waiting for it, and its data synced now and then on a
  // thread of its own, so that the commit's fsync finds little left to do.
  // (A failed write is reported by the sync that finds it: Finish reports
  // the data sync's errors.)
  void SyncAsWritten(std::size_t bytes) {
#ifdef SYNC_FILE_RANGE_WRITE
    if (!replaces()) return;
    written_ += bytes;
    for (; written_ - started_ >= SyncStep; started_ += SyncStep) {
      if (sync_file_range(fd_, static_cast<off64_t>(started_), static_cast<off64_t>(SyncStep),
                          SYNC_FILE_RANGE_WRITE) != 0)
        throw Failure("write", path_, errno);
    }
    if (written_ - synced_ < DataSyncStep) return;
    synced_ = written_;
    try {
      if (!dataSync_) dataSync_ = std::make_unique<DataSync>(fd_);
      dataSync_->Request();
    } catch (const std::system_error&) {
      // No thread to be had: the commit's fsync does it all.
    }
#else
    static_cast<void>(bytes);
#endif
  }

  static constexpr std::size_t WriteSize = std::size_t{1} << 20;
  static constexpr std::size_t SyncStep = std::size_t{8} << 20;
  static constexpr std::size_t DataSyncStep = std::size_t{32} << 20;

  std::string path_;       // as given, for messages
  std::string target_;     // the file replaced
  std::string temporary_;  // empty when written in place
  std::string backup_;     // a second name of the replaced file, while committing
  std::string buffer_;
  int fd_ = -1;
  bool owned_ = false;
  bool replaced_ = false;
  bool renamed_ = false;
  bool finished_ = false;
  std::uint64_t written_ = 0;  // bytes in a file to rename
  std::uint64_t started_ = 0;  // of them, on their way to the disk
  std::uint64_t synced_ = 0;   // of them, when a data sync was last asked for
  std::unique_ptr<DataSync> dataSync_;
  int slot_ = -1;
  mode_t mode_ = 0;
  uid_t owner_ = 0;
  gid_t group_ = 0;
};

OutputSet::OutputSet() { InstallSignalCleanup(); }

OutputSet::~OutputSet() {
  outputs_.clear();  // their temporary files removed first
  if (committed_) return;
  // The deepest first: each folder after those created in it.
  for (auto folder = folders_.rbegin(); folder != folders_.rend(); ++folder) rmdir(folder->c_str());
}

void OutputSet::MakeFolder(const std::string& path) {
  const std::lock_guard<std::mutex> lock(mutex_);
  std::vector<std::string> missing;  // the deepest first
  std::error_code error;
  for (fs::path folder = fs::path(path).lexically_normal();
       !folder.empty() && !fs::exists(folder, error); folder = folder.parent_path()) {
    missing.push_back(folder.string());
    if (folder == folder.parent_path()) break;
  }
  fs::create_directories(path);
  folders_.insert(folders_.end(), missing.rbegin(), missing.rend());
}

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
    for (const auto& output : outputs_) output->Backup();
    for (std::size_t k = 0; k < outputs_.size(); ++k) {
      try {
        outputs_[k]->Rename();
      } catch (const std::runtime_error& e) {
        // The files already replaced put back, newest first.
        std::string lost;
        for (std::size_t j = k; j-- > 0;) {
          if (!outputs_[j]->Restore())
            lost += (lost.empty() ? "'" : ", '") + outputs_[j]->name() + "'";
        }
        if (lost.empty()) throw;
        throw std::runtime_error(std::string(e.what()) + "; " + lost +
                                 " could not be put back as it was");
      }
    }
    for (const auto& output : outputs_) output->DropBackup();
    committed_ = true;
  }
  for (const auto& output : outputs_) output->SyncFolder();
}

}  // namespace cycleperiod::cli

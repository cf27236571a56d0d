#include "read/input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <optional>
#include <utility>

#include "read/data_error.h"
#include "read/encoding.h"

namespace cycleperiod::cli {
namespace {

class FileInput : public TextInput {
 public:
  FileInput(const std::string& path, bool follow, FollowEvents events)
      : path_(path), follow_(follow), events_(std::move(events)) {
    fd_ = path == "-" ? 0 : open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) Fail();
    struct stat status {};
    poll_ = follow && fstat(fd_, &status) == 0 && S_ISREG(status.st_mode);
  }
  ~FileInput() override {
    if (fd_ > 0) close(fd_);
  }
  FileInput(const FileInput&) = delete;
  FileInput& operator=(const FileInput&) = delete;

  bool Read(std::string& out, std::size_t most) override {
    return follow_ ? ReadLines(out, most) : Decode(out, most);
  }

 private:
  [[noreturn]] void Fail() const {
    throw DataError("cannot read '" + path_ + "': " + std::strerror(errno));
  }

  // Following, whole lines only: a file truncated or replaced drops its
  // unfinished last line instead of gluing it to the new text, and the new
  // text's first line is left out when it repeats the header.
  bool ReadLines(std::string& out, std::size_t most) {
    for (;;) {
      const std::size_t end = pending_.find_last_of("\r\n");
      if (end != std::string::npos) {
        const std::size_t firstEnd = pending_.find_first_of("\r\n");
        const std::string_view first(pending_.data(), firstEnd);
        if (!header_ && events_.headerLine) header_ = std::string(first);
        if (repeatedHeader_) {
          repeatedHeader_ = false;
          if (first == *header_) {
            const bool crlf = pending_.compare(firstEnd, 2, "\r\n") == 0;
            pending_.erase(0, firstEnd + (crlf ? 2 : 1));
            continue;
          }
        }
        out.append(pending_, 0, end + 1);
        pending_.erase(0, end + 1);
        return true;
      }
      if (Decode(pending_, most)) continue;
      if (restarted_) {
        // The new text, read from its start (and its encoding mark).
        restarted_ = false;
        pending_.clear();
        repeatedHeader_ = header_.has_value();
        encoding_.reset();
        decoder_.reset();
        continue;
      }
      // The end of a pipe: its last line, unfinished.
      if (pending_.empty()) return false;
      out += pending_;
      pending_.clear();
      return true;
    }
  }

  // Up to about `most` more bytes of text, as UTF-8.
  bool Decode(std::string& out, std::size_t most) {
    if (!encoding_) return Start(out, most);
    if (*encoding_ == Encoding::Utf8) {
      const std::size_t size = out.size();
      out.resize(size + most);
      const std::size_t got = ReadSome(out.data() + size, most);
      out.resize(size + got);
      return got > 0;
    }
    std::string raw(most, '\0');
    for (;;) {
      raw.resize(ReadSome(raw.data(), most));
      const std::size_t size = out.size();
      decoder_->Decode(raw, raw.empty(), out);
      if (out.size() > size || raw.empty()) return out.size() > size;
    }
  }

  // The encoding from the first bytes, then the text after its mark.
  bool Start(std::string& out, std::size_t most) {
    std::string start;
    char bytes[4];
    while (start.size() < 4) {
      const std::size_t got = ReadSome(bytes, 4 - start.size());
      if (got == 0) break;
      start.append(bytes, got);
    }
    std::size_t mark = 0;
    encoding_ = DetectEncoding(start, mark);
    start.erase(0, mark);
    if (*encoding_ == Encoding::Utf8) {
      out += start;
      return !start.empty() || Decode(out, most);
    }
    decoder_.emplace(*encoding_ == Encoding::Utf16BigEndian);
    const std::size_t size = out.size();
    decoder_->Decode(start, start.empty() && end_, out);
    return out.size() > size || Decode(out, most);
  }

  // Up to `most` bytes, waiting for at least one; 0 at the end, or when a
  // followed file was truncated or replaced (then restarted_).
  std::size_t ReadSome(char* into, std::size_t most) {
    if (end_ || restarted_) return 0;
    for (bool waited = false;; waited = true) {
      // After a wait, the file may have started again before it grew.
      if (waited && Restarted()) return 0;
      const ssize_t got = ::read(fd_, into, most);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) Fail();
      if (got > 0) {
        if (poll_) Remember(std::string_view(into, static_cast<std::size_t>(got)));
        return static_cast<std::size_t>(got);
      }
      if (!poll_) break;
      // A followed file: more may be appended, or it may start again.
      if (Restarted()) return 0;
      if (events_.caughtUp) events_.caughtUp();
      const timespec pause{0, 100'000'000};
      nanosleep(&pause, nullptr);
    }
    end_ = true;
    return 0;
  }

  // The last bytes read of a followed file, and where they end.
  void Remember(std::string_view bytes) {
    offset_ += static_cast<off_t>(bytes.size());
    if (bytes.size() >= TailBytes) {
      tail_.assign(bytes.substr(bytes.size() - TailBytes));
    } else {
      tail_ += bytes;
      if (tail_.size() > TailBytes) tail_.erase(0, tail_.size() - TailBytes);
    }
  }

  // Whether the bytes before the point read to are no longer those read:
  // the file was truncated and written again between two looks.
  bool Rewritten() const {
    if (tail_.empty()) return false;
    std::string now(tail_.size(), '\0');
    const ssize_t got =
        pread(fd_, now.data(), now.size(), offset_ - static_cast<off_t>(tail_.size()));
    return got != static_cast<ssize_t>(now.size()) || now != tail_;
  }

  // As tail -F: a file shorter than what was read of it was truncated, and
  // is read again from its start, as is one whose last bytes read changed;
  // a new file under the name is opened.
  bool Restarted() {
    struct stat held {
    }, named{};
    if (fstat(fd_, &held) != 0) return false;
    if (stat(path_.c_str(), &named) == 0 &&
        (named.st_dev != held.st_dev || named.st_ino != held.st_ino)) {
      const int fd = open(path_.c_str(), O_RDONLY | O_CLOEXEC);
      if (fd < 0) return false;  // tried again at the next wait
      close(fd_);
      fd_ = fd;
      if (events_.restarted) events_.restarted("file replaced; following the new file");
    } else if (held.st_size < lseek(fd_, 0, SEEK_CUR)) {
      if (lseek(fd_, 0, SEEK_SET) != 0) Fail();
      if (events_.restarted) events_.restarted("file truncated");
    } else if (Rewritten()) {
      if (lseek(fd_, 0, SEEK_SET) != 0) Fail();
      if (events_.restarted) {
        events_.restarted(
            "file rewritten (the last bytes read are no longer there); reading it from the start");
      }
    } else {
      return false;
    }
    offset_ = 0;
    tail_.clear();
    restarted_ = true;
    return true;
  }

  std::string path_;
  int fd_ = -1;
  bool follow_;
  FollowEvents events_;
  bool poll_ = false;
  bool end_ = false;
  bool restarted_ = false;  // the followed file starts again
  // Following: the last bytes read (at most TailBytes), and where they end.
  static constexpr std::size_t TailBytes = 256;
  std::string tail_;
  off_t offset_ = 0;
  std::string pending_;                // following: text after the last whole line
  std::optional<std::string> header_;  // following: the first line
  bool repeatedHeader_ = false;        // the next line may repeat the header
  std::optional<Encoding> encoding_;
  std::optional<Utf16Decoder> decoder_;
};

class MemoryInput : public TextInput {
 public:
  explicit MemoryInput(std::string_view text) { text_ = AsUtf8(text, storage_); }

  bool Read(std::string& out, std::size_t most) override {
    if (text_.empty()) return false;
    const std::string_view piece = text_.substr(0, most);
    out.append(piece);
    text_.remove_prefix(piece.size());
    return true;
  }

 private:
  std::string storage_;
  std::string_view text_;
};

}  // namespace

std::string SourceName(const std::string& path) { return path == "-" ? "standard input" : path; }

std::unique_ptr<TextInput> TextInput::Open(const std::string& path, bool follow,
                                           FollowEvents events) {
  return std::make_unique<FileInput>(path, follow, std::move(events));
}

std::unique_ptr<TextInput> TextInput::FromText(std::string_view text) {
  return std::make_unique<MemoryInput>(text);
}

}  // namespace cycleperiod::cli

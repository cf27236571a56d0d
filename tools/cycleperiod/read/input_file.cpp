#include "read/input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <optional>

#include "read/data_error.h"
#include "read/encoding.h"

namespace cycleperiod::cli {
namespace {

class FileInput : public TextInput {
 public:
  FileInput(const std::string& path, bool follow) : path_(path) {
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

 private:
  [[noreturn]] void Fail() const {
    throw DataError("cannot read '" + path_ + "': " + std::strerror(errno));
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
      return !start.empty() || Read(out, most);
    }
    decoder_.emplace(*encoding_ == Encoding::Utf16BigEndian);
    const std::size_t size = out.size();
    decoder_->Decode(start, start.empty() && end_, out);
    return out.size() > size || Read(out, most);
  }

  // Up to `most` bytes, waiting for at least one; 0 at the end.
  std::size_t ReadSome(char* into, std::size_t most) {
    if (end_) return 0;
    for (;;) {
      const ssize_t got = ::read(fd_, into, most);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) Fail();
      if (got > 0) return static_cast<std::size_t>(got);
      if (!poll_) break;
      // A followed file: more may be appended.
      const timespec pause{0, 100'000'000};
      nanosleep(&pause, nullptr);
    }
    end_ = true;
    return 0;
  }

  std::string path_;
  int fd_ = -1;
  bool poll_ = false;
  bool end_ = false;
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

std::unique_ptr<TextInput> TextInput::Open(const std::string& path, bool follow) {
  return std::make_unique<FileInput>(path, follow);
}

std::unique_ptr<TextInput> TextInput::FromText(std::string_view text) {
  return std::make_unique<MemoryInput>(text);
}

}  // namespace cycleperiod::cli

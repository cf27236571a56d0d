// The floor under the command-line host: the least a program must do to
// turn a single-symbol price file into the host's CSV. It reads the time,
// high and low columns with std::from_chars, pushes the bars through a
// stream (the stream library's C interface), writes the rows with
// std::to_chars into a file and syncs it to the disk, all on one thread.
// No checks beyond what the numbers need: its output must equal the host's
// byte for byte (bench/host_throughput.sh compares them), so that the
// floor does all of the work the host does for the same bytes.
//
// Usage: host_floor INPUT OUTPUT [--time-column NAME] [--all]
// (default: the column named "time", and the smoothed period alone).
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "cycleperiod_stream.h"
#include "measure/series.h"

namespace {

using cycleperiod::cli::AllSeries;

constexpr std::size_t ChunkSize = std::size_t{1} << 20;

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "host_floor: %s\n", what.c_str());
  std::exit(1);
}

// Output bytes gathered and written a megabyte at a time.
class Writer {
 public:
  explicit Writer(const char* path)
      : fd_(open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666)), path_(path) {
    if (fd_ < 0) Fail(std::string("cannot write ") + path);
    buffer_.resize(2 * ChunkSize);
  }

  // Room for one row of at most `bytes`.
  char* Room(std::size_t bytes) {
    if (used_ + bytes > buffer_.size()) Flush();
    if (bytes > buffer_.size()) buffer_.resize(bytes);
    return buffer_.data() + used_;
  }
  void Advance(char* end) {
    used_ = static_cast<std::size_t>(end - buffer_.data());
    if (used_ >= ChunkSize) Flush();
  }

  void Close() {
    Flush();
    if (fsync(fd_) != 0 || close(fd_) != 0) Fail("cannot write " + path_);
  }

 private:
  void Flush() {
    for (std::size_t at = 0; at < used_;) {
      const ssize_t n = write(fd_, buffer_.data() + at, used_ - at);
      if (n <= 0) Fail("cannot write " + path_);
      at += static_cast<std::size_t>(n);
    }
    used_ = 0;
  }

  int fd_;
  std::string path_;
  std::vector<char> buffer_;
  std::size_t used_ = 0;
};

// The fields of one line, split at commas.
std::size_t Split(std::string_view line, std::vector<std::string_view>& fields) {
  fields.clear();
  std::size_t at = 0;
  for (std::size_t comma; (comma = line.find(',', at)) != line.npos; at = comma + 1)
    fields.push_back(line.substr(at, comma - at));
  fields.push_back(line.substr(at));
  return fields.size();
}

float Price(std::string_view field) {
  float value = 0;
  const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
  if (error != std::errc() || end != field.data() + field.size())
    Fail("not a price: " + std::string(field));
  return value;
}

struct Columns {
  std::size_t time, high, low;
};

Columns FindColumns(std::string_view header, std::string_view timeName) {
  std::vector<std::string_view> names;
  Split(header, names);
  const auto find = [&names](std::string_view name) {
    for (std::size_t k = 0; k < names.size(); ++k) {
      if (names[k] == name) return k;
    }
    Fail("no column " + std::string(name));
  };
  return {find(timeName), find("high"), find("low")};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) Fail("usage: host_floor INPUT OUTPUT [--time-column NAME] [--all]");
  std::string_view timeName = "time";
  std::size_t outputs = 1;
  for (int a = 3; a < argc; ++a) {
    const std::string_view arg = argv[a];
    if (arg == "--all") {
      outputs = CYCLEPERIOD_STREAM_VALUES;
    } else if (arg == "--time-column" && a + 1 < argc) {
      timeName = argv[++a];
    } else {
      Fail("unknown argument " + std::string(arg));
    }
  }
  const int in = open(argv[1], O_RDONLY | O_CLOEXEC);
  if (in < 0) Fail(std::string("cannot read ") + argv[1]);
  Writer out(argv[2]);
  CyclePeriodStream* stream = CyclePeriodStreamCreate();
  if (stream == nullptr) Fail("no memory");

  std::vector<char> text(2 * ChunkSize);
  std::size_t kept = 0;  // bytes of an unfinished line at the start of text
  bool header = true;
  Columns columns{};
  std::vector<std::string_view> fields;
  float values[CYCLEPERIOD_STREAM_VALUES];
  std::int64_t bars = 0;
  for (bool end = false; !end;) {
    if (text.size() - kept < ChunkSize) text.resize(kept + ChunkSize);
    const ssize_t n = read(in, text.data() + kept, text.size() - kept);
    if (n < 0) Fail(std::string("cannot read ") + argv[1]);
    end = n == 0;
    const std::size_t size = kept + static_cast<std::size_t>(n);
    std::size_t at = 0;
    for (;;) {
      const void* feed = std::memchr(text.data() + at, '\n', size - at);
      if (feed == nullptr && !(end && at < size)) break;
      const std::size_t stop =
          feed != nullptr ? static_cast<std::size_t>(static_cast<const char*>(feed) - text.data())
                          : size;
      const std::string_view line(text.data() + at, stop - at);
      at = stop + 1;
      if (header) {
        header = false;
        columns = FindColumns(line, timeName);
        std::string names(timeName);
        names += ",high,low";
        for (std::size_t k = 0; k < outputs; ++k) names.append(",").append(AllSeries[k].name);
        names += '\n';
        char* row = out.Room(names.size());
        out.Advance(std::copy(names.begin(), names.end(), row));
        continue;
      }
      Split(line, fields);
      const float high = Price(fields[columns.high]), low = Price(fields[columns.low]);
      if (CyclePeriodStreamPush(stream, high, low, values) != CYCLEPERIOD_STREAM_OK)
        Fail("the stream refused a bar");
      const std::string_view time = fields[columns.time];
      char* row = out.Room(time.size() + 32 * (2 + outputs));
      row = std::copy(time.begin(), time.end(), row);
      *row++ = ',';
      row = std::to_chars(row, row + 32, high).ptr;
      *row++ = ',';
      row = std::to_chars(row, row + 32, low).ptr;
      const bool warm = bars++ < CYCLEPERIOD_WARM_UP_BARS;
      for (std::size_t k = 0; k < outputs; ++k) {
        *row++ = ',';
        if (!warm) row = std::to_chars(row, row + 32, values[k]).ptr;
      }
      *row++ = '\n';
      out.Advance(row);
    }
    kept = size - std::min(at, size);
    std::memmove(text.data(), text.data() + size - kept, kept);
  }
  close(in);
  CyclePeriodStreamFree(stream);
  out.Close();
  return 0;
}

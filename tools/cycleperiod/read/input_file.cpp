#include "read/input_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "read/data_error.h"

namespace cycleperiod::cli {

std::string SourceName(const std::string& path) { return path == "-" ? "standard input" : path; }

std::string ReadInput(const std::string& path) {
  std::FILE* in = path == "-" ? stdin : std::fopen(path.c_str(), "rb");
  if (in == nullptr) throw DataError("cannot read '" + path + "': " + std::strerror(errno));
  // A regular file is read in one piece; a pipe in growing ones.
  std::error_code unknown;
  const std::uintmax_t expected = path == "-" ? 0 : std::filesystem::file_size(path, unknown);
  std::string text;
  std::size_t size = 0;
  for (;;) {
    text.resize(std::max<std::size_t>(
        {size * 2, 1 << 16, unknown ? 0 : static_cast<std::size_t>(expected) + 1}));
    size += std::fread(text.data() + size, 1, text.size() - size, in);
    if (size < text.size()) break;
  }
  const bool failed = std::ferror(in) != 0;
  if (in != stdin) std::fclose(in);
  if (failed) throw DataError("cannot read '" + path + "': " + std::strerror(errno));
  text.resize(size);
  return text;
}

}  // namespace cycleperiod::cli

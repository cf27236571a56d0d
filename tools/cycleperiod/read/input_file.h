// The text of an input file, or of standard input for "-", read piece by
// piece as UTF-8 (see encoding.h), as fast as it comes or as it arrives.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace cycleperiod::cli {

// The name of the input in messages: the path, or "standard input".
std::string SourceName(const std::string& path);

class TextInput {
 public:
  // Opens a file, or standard input for "-"; throws DataError when it
  // cannot. Following, a regular file that has no more bytes is watched for
  // more (as tail -f does) instead of ending.
  static std::unique_ptr<TextInput> Open(const std::string& path, bool follow);
  // A text held in memory.
  static std::unique_ptr<TextInput> FromText(std::string_view text);

  virtual ~TextInput() = default;

  // Appends up to about `most` more bytes of text to `out`, waiting until
  // some arrive; false, with nothing appended, at the end of the input.
  // Throws DataError when the input cannot be read.
  virtual bool Read(std::string& out, std::size_t most) = 0;
};

}  // namespace cycleperiod::cli

// The text of an input file, or of standard input for "-", read piece by
// piece as UTF-8 (see encoding.h), as fast as it comes or as it arrives.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace cycleperiod::cli {

// The name of the input in messages: the path, or "standard input".
std::string SourceName(const std::string& path);

// What a followed file tells as it is read.
struct FollowEvents {
  // It has no more bytes for now: called before each wait for more (it may
  // throw, to stop the wait).
  std::function<void()> caughtUp;
  // It was truncated, or another file took its name: `what` says which.
  std::function<void(const std::string& what)> restarted;
  // The text's first line is a header: a new text's first line that
  // repeats it is left out.
  bool headerLine = true;
};

class TextInput {
 public:
  // Opens a file, or standard input for "-"; throws DataError when it
  // cannot. Following, text is handed on a whole line at a time, and a
  // regular file that has no more bytes is watched for more instead of
  // ending, as tail -F does: a file truncated in place is read again from
  // its start, a new file under its name is opened, and either way the
  // unfinished last line of the old text is dropped and a first line that
  // repeats the header left out.
  static std::unique_ptr<TextInput> Open(const std::string& path, bool follow,
                                         FollowEvents events = {});
  // A text held in memory.
  static std::unique_ptr<TextInput> FromText(std::string_view text);

  virtual ~TextInput() = default;

  // Appends up to about `most` more bytes of text to `out`, waiting until
  // some arrive; false, with nothing appended, at the end of the input.
  // Throws DataError when the input cannot be read.
  virtual bool Read(std::string& out, std::size_t most) = 0;
};

}  // namespace cycleperiod::cli

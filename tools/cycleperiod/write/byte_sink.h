// Where a writer sends its bytes: an output file, or a string in tests.
#pragma once

#include <string>
#include <string_view>

namespace cycleperiod::cli {

class ByteSink {
 public:
  virtual ~ByteSink() = default;
  // Throws std::runtime_error when the bytes cannot be written.
  virtual void Write(std::string_view bytes) = 0;
};

class StringSink : public ByteSink {
 public:
  void Write(std::string_view bytes) override { text.append(bytes); }
  std::string text;
};

}  // namespace cycleperiod::cli

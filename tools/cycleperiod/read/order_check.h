// The order of the bars' time stamps: oldest first, or newest first with
// --newest-first. With symbols, each symbol's bars are checked on their own.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "read/time_stamp.h"

namespace cycleperiod::cli {

class OrderCheck {
 public:
  // `source` names the input in messages; `symbol`, when not empty, too.
  OrderCheck(std::string source, std::string symbol, bool newestFirst);

  // The next bar's time stamp `text` (read as `key`, none when it is no time
  // stamp, which is not compared) on `line`. Throws DataError when it runs
  // the other way. `text` must stay in place until the next call or Keep().
  void Next(std::string_view text, const std::optional<TimeKey>& key, std::size_t line) {
    if (!key) return;
    if (previous_ && !(*key == *previous_)) {
      if (newestFirst_ ? *previous_ < *key : *key < *previous_) Refuse(text, line);
      stepped_ = true;
    }
    previous_ = key;
    previousText_ = text;
    kept_ = false;
    previousLine_ = line;
  }

  // Copies the last time stamp's text, before the text it was read from goes.
  void Keep() {
    if (kept_) return;
    keptText_.assign(previousText_);
    kept_ = true;
  }

 private:
  [[noreturn]] void Refuse(std::string_view text, std::size_t line) const;

  std::string source_;
  bool newestFirst_;
  bool stepped_ = false;  // two different time stamps seen in the right order
  std::optional<TimeKey> previous_;
  std::string_view previousText_;  // in the caller's text, unless kept_
  bool kept_ = false;
  std::string keptText_;
  std::size_t previousLine_ = 0;
};

}  // namespace cycleperiod::cli

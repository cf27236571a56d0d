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
  // `lookAhead`: when the first step between two time stamps goes the other
  // way, the rest are looked at before the error is told, so that its hint
  // names --newest-first (or leaving it out) only when the whole series runs
  // the other way; without, it is told at once.
  OrderCheck(std::string source, std::string symbol, bool newestFirst, bool lookAhead);

  // The next bar's time stamp `text` (read as `key`, none when it has no
  // time) on `line`. Throws DataError when it runs the other way (looking
  // ahead, from the next step on, when a later step shows that the series
  // is out of order rather than the other way round; see turned()).
  // `text` must stay in place until the next call or Keep().
  void Next(std::string_view text, const std::optional<TimeKey>& key, std::size_t line) {
    if (!key) return;
    if (previous_ && !(*key == *previous_)) {
      const bool back = newestFirst_ ? *previous_ < *key : *key < *previous_;
      if (back || turned_) Step(back, text, line);
      stepped_ = true;
    }
    previous_ = key;
    previousText_ = text;
    kept_ = false;
    previousLine_ = line;
  }

  // The series has gone the other way at its first step, and all steps
  // since: its bars from there on are not to be measured, and Finish() tells
  // the error, unless Next() tells one first.
  bool turned() const { return turned_; }
  // The line of the row that the error is about.
  std::size_t errorLine() const { return turnedLine_; }

  // At the end of the series: throws DataError when it ran the other way
  // throughout.
  void Finish() const;

  // Copies the last time stamp's text, before the text it was read from goes.
  void Keep() {
    if (kept_) return;
    keptText_.assign(previousText_);
    kept_ = true;
  }

 private:
  void Step(bool back, std::string_view text, std::size_t line);

  std::string source_;
  bool newestFirst_;
  bool lookAhead_;
  bool stepped_ = false;  // two different time stamps seen
  bool turned_ = false;
  std::string turnedPair_;       // the first two time stamps that ran the other way
  std::size_t turnedSteps_ = 1;  // the steps that ran the other way since
  std::size_t turnedLine_ = 0;
  std::optional<TimeKey> previous_;
  std::string_view previousText_;  // in the caller's text, unless kept_
  bool kept_ = false;
  std::string keptText_;
  std::size_t previousLine_ = 0;
};

}  // namespace cycleperiod::cli

// One series measured bar by bar through the stream library: each bar
// pushed as it comes, and a bar at the time of the previous bar taken as a
// revision of it (the forming bar of a live feed), in a batch run as when
// following, so that both give the same rows. Two time stamps are the same
// time when they read as the same instant (2024-01-02 09:31 and
// 2024-01-02T09:31:00Z), or, when either is no time stamp, when their texts
// are equal.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "cycleperiod_stream.h"
#include "read/time_stamp.h"

namespace cycleperiod::cli {

class BarTrack {
 public:
  // Measures the next bar (`time` empty when there is none: never a
  // revision; `key`, the time read as an instant, when it is one) and
  // writes its ten values, values[k] for selector k + 1.
  // Returns the bar's place among the bars measured so far, from 0; the
  // first CYCLEPERIOD_WARM_UP_BARS places have no value. Throws
  // cycleperiod::StreamError when the library fails. `time` must stay in
  // place until the next call or Keep().
  std::int64_t Step(std::string_view time, const std::optional<TimeKey>& key, float high, float low,
                    float values[CYCLEPERIOD_STREAM_VALUES]);

  // Copies the newest bar's time, before the text it was read from goes.
  void Keep() {
    if (kept_) return;
    keptTime_.assign(time_);
    kept_ = true;
  }

 private:
  Stream stream_;
  std::string_view time_;  // of the newest bar, in the caller's text unless kept_
  std::optional<TimeKey> key_;
  bool kept_ = false;
  std::string keptTime_;
  std::int64_t bars_ = 0;
};

}  // namespace cycleperiod::cli

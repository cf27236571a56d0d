// One series measured bar by bar through the stream library: each bar
// pushed as it comes, and a bar whose time stamp equals the previous bar's
// taken as a revision of it (the forming bar of a live feed), in a batch run
// as when following, so that both give the same rows.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "cycleperiod_stream.h"

namespace cycleperiod::cli {

class BarTrack {
 public:
  // Measures the next bar (`time` empty when there is none: never a
  // revision) and writes its ten values, values[k] for selector k + 1.
  // Returns the bar's place among the bars measured so far, from 0; the
  // first CYCLEPERIOD_WARM_UP_BARS places have no value. Throws
  // cycleperiod::StreamError when the library fails. `time` must stay in
  // place until the next call or Keep().
  std::int64_t Step(std::string_view time, float high, float low,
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
  bool kept_ = false;
  std::string keptTime_;
  std::int64_t bars_ = 0;
};

}  // namespace cycleperiod::cli

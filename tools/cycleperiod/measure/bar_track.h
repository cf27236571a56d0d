// One series measured through the stream library: new bars pushed, a run
// of them at once where the caller has one, and a bar at the time of the
// previous bar taken as a revision of it (the forming bar of a live feed),
// in a batch run as when following, so that both give the same rows. Two
// time stamps are the same time when they read as the same instant
// (2024-01-02 09:31 and 2024-01-02T09:31:00Z), or, when either is no time
// stamp, when their texts are equal.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "cycleperiod_stream.h"
#include "read/time_stamp.h"

namespace cycleperiod::cli {

class BarTrack {
 public:
  // `trustBelow`: the trust rule's threshold, in decibels; none when no
  // bar's trust is asked for (then every bar's is NaN, and the stream does
  // no work for the rule).
  explicit BarTrack(std::optional<double> trustBelow = CYCLEPERIOD_TRUST_BELOW_DB)
      : trusting_(trustBelow.has_value()) {
    if (!trusting_) return;
    const int32_t status = CyclePeriodStreamSetTrustBelow(stream_.get(), *trustBelow);
    if (status != CYCLEPERIOD_STREAM_OK) throw StreamError(status);
  }

  // Whether a bar at `time` (empty when there is none: never a revision)
  // followed by one at `next` makes the second a revision of the first.
  static bool SameTime(std::string_view time, const std::optional<TimeKey>& key,
                       std::string_view next, const std::optional<TimeKey>& nextKey) {
    return !next.empty() && (key && nextKey ? *key == *nextKey : time == next);
  }

  // Whether a bar at `time` revises the newest bar.
  bool Revises(std::string_view time, const std::optional<TimeKey>& key) const {
    return bars_ > 0 && SameTime(kept_ ? std::string_view(keptTime_) : time_, key_, time, key);
  }

  // Pushes `count` new bars, none a revision (see Revises), the last at
  // `time`, and writes count x CYCLEPERIOD_STREAM_VALUES values, bar by
  // bar, values[10 k + j] selector j + 1's for the k-th bar, and whether
  // each is trusted into trusted[k] unless `trusted` is null. Returns the
  // first bar's place among the bars measured so far, from 0; the first
  // CYCLEPERIOD_WARM_UP_BARS places have no value. Throws
  // cycleperiod::StreamError when the library fails. `time` must stay in
  // place until the next push or Keep().
  std::int64_t Push(const float* high, const float* low, std::int32_t count, float* values,
                    std::string_view time, const std::optional<TimeKey>& key,
                    float* trusted = nullptr);

  // Revises the newest bar and writes its ten values, and whether it is
  // trusted; returns its place.
  std::int64_t Revise(float high, float low, float values[CYCLEPERIOD_STREAM_VALUES],
                      float& trusted);

  // The next bar, a revision or a new one; returns its place.
  std::int64_t Step(std::string_view time, const std::optional<TimeKey>& key, float high, float low,
                    float values[CYCLEPERIOD_STREAM_VALUES], float& trusted) {
    return Revises(time, key) ? Revise(high, low, values, trusted)
                              : Push(&high, &low, 1, values, time, key, &trusted);
  }

  // The bars pushed so far (a revision is no new bar).
  std::int64_t bars() const { return bars_; }

  // Copies the newest bar's time, before the text it was read from goes.
  void Keep() {
    if (kept_) return;
    keptTime_.assign(time_);
    kept_ = true;
  }

 private:
  Stream stream_;
  bool trusting_;
  std::string_view time_;  // of the newest bar, in the caller's text unless kept_
  std::optional<TimeKey> key_;
  bool kept_ = false;
  std::string keptTime_;
  std::int64_t bars_ = 0;
};

}  // namespace cycleperiod::cli

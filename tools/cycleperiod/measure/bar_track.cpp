/*
 * Pushes and revises bars through the stream library, counting the bars pushed and remembering the
 * newest one's time, which Revises compares with the next time to tell a revision from a new bar.
 */
#include "measure/bar_track.h"

namespace cycleperiod::cli {

std::int64_t BarTrack::Push(const float* high, const float* low, std::int32_t count, float* values,
                            std::string_view time, const std::optional<TimeKey>& key,
                            float* trusted) {
  const int32_t status = CyclePeriodStreamPushBarsTrusted(stream_.get(), high, low, count, values,
                                                          trusting_ ? trusted : nullptr);
  if (status != CYCLEPERIOD_STREAM_OK) throw StreamError(status);
  // With the trust rule off, the stream was handed null, so the caller's trust slots are set to
  // NaN here instead.
  if (!trusting_ && trusted != nullptr) {
    for (std::int32_t k = 0; k < count; ++k) trusted[k] = std::numeric_limits<float>::quiet_NaN();
  }
  const std::int64_t first = bars_;
  if (count > 0) {
    bars_ += count;
    time_ = time;
    key_ = key;
    // The newest time now points into the caller's text again, so any copy made by Keep no longer
    // applies.
    kept_ = false;
  }
  return first;
}

std::int64_t BarTrack::Revise(float high, float low, float values[CYCLEPERIOD_STREAM_VALUES],
                              float& trusted) {
  int32_t status = CyclePeriodStreamRevise(stream_.get(), high, low, values);
  trusted = std::numeric_limits<float>::quiet_NaN();
  if (status == CYCLEPERIOD_STREAM_OK && trusting_)
    status = CyclePeriodStreamTrusted(stream_.get(), &trusted);
  if (status != CYCLEPERIOD_STREAM_OK) throw StreamError(status);
  return bars_ - 1;
}

}  // namespace cycleperiod::cli

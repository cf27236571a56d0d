#include "measure/bar_track.h"

namespace cycleperiod::cli {

std::int64_t BarTrack::Step(std::string_view time, const std::optional<TimeKey>& key, float high,
                            float low, float values[CYCLEPERIOD_STREAM_VALUES]) {
  const bool revision =
      bars_ > 0 && !time.empty() &&
      (key && key_ ? *key == *key_ : time == (kept_ ? std::string_view(keptTime_) : time_));
  const int32_t status = revision ? CyclePeriodStreamRevise(stream_.get(), high, low, values)
                                  : CyclePeriodStreamPush(stream_.get(), high, low, values);
  if (status != CYCLEPERIOD_STREAM_OK) throw StreamError(status);
  if (!revision) {
    ++bars_;
    time_ = time;
    key_ = key;
    kept_ = false;
  }
  return bars_ - 1;
}

}  // namespace cycleperiod::cli

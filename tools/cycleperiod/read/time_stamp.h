// Time stamps read as instants, so that the order of the bars can be checked.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace cycleperiod::cli {

// An instant: seconds since 1970-01-01 00:00 UTC and nanoseconds past them.
struct TimeKey {
  std::int64_t seconds = 0;
  std::int32_t nanoseconds = 0;

  friend bool operator<(const TimeKey& a, const TimeKey& b) {
    return a.seconds != b.seconds ? a.seconds < b.seconds : a.nanoseconds < b.nanoseconds;
  }
  friend bool operator==(const TimeKey& a, const TimeKey& b) {
    return a.seconds == b.seconds && a.nanoseconds == b.nanoseconds;
  }
};

// Reads the forms that say which of two bars came first: ISO 8601 dates and
// date-times (2024-01-02, 2024-01-02 09:31, 2024-01-02T09:31:00.5Z; seconds,
// fractions and a zone optional), YYYYMMDD, YYYY/MM/DD (each with an optional
// time), and whole Unix seconds. Anything else is no time stamp (nullopt):
// it is carried through as text and not compared.
std::optional<TimeKey> ParseTimeStamp(std::string_view text);

// Reads the time stamps of rows one after another, as ParseTimeStamp does;
// rows in time order mostly share the date of the row before, so the last
// date of the YYYY-MM-DD shape read is kept and not read again.
class TimeStampReader {
 public:
  std::optional<TimeKey> Read(std::string_view text);

 private:
  bool dated_ = false;
  std::uint64_t dateHead_ = 0;  // the date's bytes
  std::uint16_t dateTail_ = 0;
  std::int64_t dateSeconds_ = 0;  // its first instant
};

// The instants from `begin` up to `end`, `end` left out.
struct TimeSpan {
  TimeKey begin, end;
};

// Reads the span of time a date names, to compare time stamps with it: a
// year (2008), a month (2008-06), a day (2008-06-30, 2008/06/30 or
// 20080630), or a minute, second or fraction of one of that day (2008-06-30
// 09:30, 2008-06-30T09:30:15.25), with an optional zone as time stamps
// have; without one it is read as a time stamp without one. nullopt when
// the text is no such date (2008-13-45).
std::optional<TimeSpan> ParseTimeSpan(std::string_view text);

}  // namespace cycleperiod::cli

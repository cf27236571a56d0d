// Time stamps read as instants, so that the order of the bars can be checked.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "read/time_forms.h"

namespace cycleperiod::cli {

// An instant: seconds since 1970-01-01 00:00 UTC and nanoseconds past them;
// a leap second is the second before it with 10^9 nanoseconds more.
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

// How a column's time stamps are read, settled before its rows are: the
// order of day and month in dates like 06/07/2023 (Unknown: each read only
// when one order gives a date, or both the same), whether all-digit stamps
// are compact dates or counts since 1970 and in which unit, or a format
// that every stamp is read by (--time-format).
struct StampForm {
  enum class Digits : unsigned char { Unknown, Compact, Epoch };
  DateOrder order = DateOrder::Unknown;
  Digits digits = Digits::Unknown;
  std::int64_t epochNanos = 0;  // nanoseconds in a unit of an Epoch column
  std::string format;           // strftime-style; empty: the forms of DateForms
};

enum class StampRead : unsigned char {
  Read,
  Unreadable,  // no form reads it
  DayOrMonth,  // 06/07/2023 in a column of no known date order
};

// Reads a time stamp in any form of DateForms (time_forms.h), each with an
// optional time of day after a space, a T or a comma: 09:31, 9:31:07,
// 09:31:07.250 or 09:31:07,250, 4:00 PM, then an optional zone (Z, UTC, GMT,
// +02:00, -0500, GMT+0200); or all digits (see DateForms). A leap second
// (23:59:60) is an instant of its own, after 23:59:59 and before the next
// minute. With form.format, the stamp is read by that format alone:
// %Y %y %m %d %e %H %I %M %S %f (the digits after a second's mark) %p %b %B
// %h %a %A %z %Z %s %T %F %%, a space any run of spaces, any other
// character itself.
StampRead ReadStamp(std::string_view text, const StampForm& form, TimeKey& key);

// The same, nullopt for a stamp that does not read.
std::optional<TimeKey> ParseTimeStamp(std::string_view text, const StampForm& form = {});

// What a column's first stamp settles: the kind and unit of all-digit
// stamps, and the date order when the first date's day is above 12.
void SettleForm(std::string_view first, StampForm& form);

// The date order a date like 06/30/2023 needs: Dmy or Mdy when one of its
// first two numbers is above 12, Unknown when it could be either (both up
// to 12), nullopt when it is no such date.
std::optional<DateOrder> DateOrderOf(std::string_view text);

// Whether a --time-format reads anything: nullopt, or what is wrong with it.
std::optional<std::string> CheckTimeFormat(std::string_view format);

// Reads the time stamps of a column's rows one after another, as ReadStamp
// does; rows in time order mostly share the date of the row before, so the
// last date of the YYYY-MM-DD shape read is kept and not read again.
class TimeStampReader {
 public:
  TimeStampReader() = default;
  explicit TimeStampReader(StampForm form) : form_(std::move(form)) {}

  StampRead Read(std::string_view text, TimeKey& key);
  std::optional<TimeKey> Read(std::string_view text) {
    TimeKey key;
    return Read(text, key) == StampRead::Read ? std::optional<TimeKey>(key) : std::nullopt;
  }
  StampForm& form() { return form_; }
  const StampForm& form() const { return form_; }

 private:
  StampForm form_;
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

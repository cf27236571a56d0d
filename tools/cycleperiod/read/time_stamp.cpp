#include "read/time_stamp.h"

#include <algorithm>
#include <cstring>

namespace cycleperiod::cli {
namespace {

constexpr std::int64_t NanosPerSecond = 1'000'000'000;
constexpr std::int64_t SecondsPerDay = 86400;

// Reads exactly `count` digits at `at`; advances `at`.
bool Digits(std::string_view s, std::size_t& at, std::size_t count, int& value) {
  if (at + count > s.size()) return false;
  value = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const char c = s[at + i];
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  at += count;
  return true;
}

bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int DaysInMonth(int y, int m) {
  static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeap(y) ? 29 : days[m - 1];
}

// Days from 1970-01-01 to a proleptic Gregorian date (H. Hinnant's method).
std::int64_t DaysFromCivil(int y, int m, int d) {
  y -= m <= 2;
  const int era = (y >= 0 ? y : y - 399) / 400;
  const int yoe = y - era * 400;
  const int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return static_cast<std::int64_t>(era) * 146097 + doe - 719468;
}

// YYYY-MM-DD, YYYY/MM/DD or YYYYMMDD.
bool ReadDate(std::string_view s, std::size_t& end, std::int64_t& days) {
  // A position of its own, which the text's bytes cannot alias.
  std::size_t at = end;
  int y = 0, m = 0, d = 0;
  if (!Digits(s, at, 4, y)) return false;
  if (at < s.size() && (s[at] == '-' || s[at] == '/')) {
    const char separator = s[at++];
    if (!Digits(s, at, 2, m) || at >= s.size() || s[at++] != separator || !Digits(s, at, 2, d))
      return false;
  } else if (!Digits(s, at, 2, m) || !Digits(s, at, 2, d)) {
    return false;
  }
  if (m < 1 || m > 12 || d < 1 || d > DaysInMonth(y, m)) return false;
  days = DaysFromCivil(y, m, d);
  end = at;
  return true;
}

// HH:MM, optionally :SS and a fraction, optionally Z or an offset ±HH[:]MM.
// `span` receives the length of time the last digit names, in nanoseconds
// (a minute, a second, or a fraction of one).
bool ReadTime(std::string_view s, std::size_t& end, std::int64_t& seconds, std::int32_t& nanos,
              std::int64_t& span) {
  std::size_t at = end;  // as in ReadDate
  int h = 0, m = 0, sec = 0;
  if (!Digits(s, at, 2, h) || at >= s.size() || s[at++] != ':' || !Digits(s, at, 2, m))
    return false;
  span = 60 * NanosPerSecond;
  if (at < s.size() && s[at] == ':') {
    ++at;
    if (!Digits(s, at, 2, sec)) return false;
    span = NanosPerSecond;
    if (at < s.size() && (s[at] == '.' || s[at] == ',')) {
      ++at;
      std::size_t count = 0;
      std::int32_t scale = 100'000'000;
      for (; at < s.size() && s[at] >= '0' && s[at] <= '9'; ++at, ++count) {
        nanos += (s[at] - '0') * scale;
        scale /= 10;
        span = std::max<std::int64_t>(span / 10, 1);
      }
      if (count == 0) return false;
    }
  }
  if (h > 23 || m > 59 || sec > 60) return false;
  seconds = h * 3600 + m * 60 + sec;
  if (at < s.size() && s[at] == 'Z') {
    ++at;
  } else if (at < s.size() && (s[at] == '+' || s[at] == '-')) {
    const int sign = s[at++] == '+' ? 1 : -1;
    int oh = 0, om = 0;
    if (!Digits(s, at, 2, oh)) return false;
    if (at < s.size() && s[at] == ':') ++at;
    if (!Digits(s, at, 2, om) || oh > 23 || om > 59) return false;
    seconds -= sign * (oh * 3600 + om * 60);
  }
  end = at;
  return true;
}

// The shapes most files hold, YYYY-MM-DD and YYYY-MM-DD HH:MM[:SS] (a T
// or a space between), each byte at its place: the date and the time of
// day are read apart, as the same date is often read again.
bool IsUsualSize(std::size_t size) { return size == 10 || size == 16 || size == 19; }

// Two digits at `at`; `digits` is cleared when they are not.
int TwoDigits(std::string_view s, std::size_t at, bool& digits) {
  const unsigned tens = static_cast<unsigned char>(s[at]) - unsigned{'0'};
  const unsigned ones = static_cast<unsigned char>(s[at + 1]) - unsigned{'0'};
  digits = digits && tens <= 9 && ones <= 9;
  return static_cast<int>(tens * 10 + ones);
}

// The date of a text of a usual size: its first instant, in seconds.
bool ReadUsualDate(std::string_view s, std::int64_t& seconds) {
  if (s[4] != '-' || s[7] != '-') return false;
  bool digits = true;
  const int y = TwoDigits(s, 0, digits) * 100 + TwoDigits(s, 2, digits);
  const int m = TwoDigits(s, 5, digits), d = TwoDigits(s, 8, digits);
  if (!digits || m < 1 || m > 12 || d < 1 || d > DaysInMonth(y, m)) return false;
  seconds = DaysFromCivil(y, m, d) * SecondsPerDay;
  return true;
}

// The time of day after the date, if any, in seconds.
bool ReadUsualTimeOfDay(std::string_view s, std::int64_t& seconds) {
  const std::size_t size = s.size();
  seconds = 0;
  if (size == 10) return true;
  if ((s[10] != ' ' && s[10] != 'T') || s[13] != ':' || (size == 19 && s[16] != ':')) return false;
  bool digits = true;
  const int h = TwoDigits(s, 11, digits), min = TwoDigits(s, 14, digits);
  const int sec = size == 19 ? TwoDigits(s, 17, digits) : 0;
  if (!digits || h > 23 || min > 59 || sec > 60) return false;
  seconds = h * 3600 + min * 60 + sec;
  return true;
}

}  // namespace

std::optional<TimeKey> ParseTimeStamp(std::string_view text) {
  if (std::int64_t date = 0, time = 0;
      IsUsualSize(text.size()) && ReadUsualDate(text, date) && ReadUsualTimeOfDay(text, time))
    return TimeKey{date + time, 0};
  // Whole Unix seconds, unless eight digits make a YYYYMMDD date.
  const bool allDigits =
      !text.empty() && text.size() <= 18 &&
      std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
  std::size_t at = 0;
  std::int64_t days = 0;
  if (allDigits && (text.size() != 8 || !ReadDate(text, at, days))) {
    std::int64_t seconds = 0;
    for (const char c : text) seconds = seconds * 10 + (c - '0');
    return TimeKey{seconds, 0};
  }
  if (!allDigits && !ReadDate(text, at, days)) return std::nullopt;
  TimeKey key{days * SecondsPerDay, 0};
  if (at < text.size() && (text[at] == 'T' || text[at] == ' ')) {
    ++at;
    std::int64_t seconds = 0, span = 0;
    if (!ReadTime(text, at, seconds, key.nanoseconds, span)) return std::nullopt;
    key.seconds += seconds;
  }
  if (at != text.size()) return std::nullopt;
  return key;
}

std::optional<TimeKey> TimeStampReader::Read(std::string_view text) {
  if (!IsUsualSize(text.size())) return ParseTimeStamp(text);
  // The date's ten bytes compared as eight and two.
  std::uint64_t head = 0;
  std::uint16_t tail = 0;
  std::memcpy(&head, text.data(), sizeof head);
  std::memcpy(&tail, text.data() + sizeof head, sizeof tail);
  if (!dated_ || head != dateHead_ || tail != dateTail_) {
    std::int64_t date = 0;
    dated_ = ReadUsualDate(text, date);
    if (!dated_) return ParseTimeStamp(text);
    dateHead_ = head;
    dateTail_ = tail;
    dateSeconds_ = date;
  }
  if (std::int64_t time = 0; ReadUsualTimeOfDay(text, time)) return TimeKey{dateSeconds_ + time, 0};
  return ParseTimeStamp(text);
}

std::optional<TimeSpan> ParseTimeSpan(std::string_view text) {
  const auto days = [](std::int64_t d) { return TimeKey{d * SecondsPerDay, 0}; };
  std::size_t at = 0;
  int year = 0, month = 0;
  if (!Digits(text, at, 4, year)) return std::nullopt;
  if (at == text.size())
    return TimeSpan{days(DaysFromCivil(year, 1, 1)), days(DaysFromCivil(year + 1, 1, 1))};
  if (text.size() == 7 && (text[at] == '-' || text[at] == '/')) {
    ++at;
    if (!Digits(text, at, 2, month) || month < 1 || month > 12) return std::nullopt;
    return TimeSpan{
        days(DaysFromCivil(year, month, 1)),
        days(month == 12 ? DaysFromCivil(year + 1, 1, 1) : DaysFromCivil(year, month + 1, 1))};
  }
  at = 0;
  std::int64_t day = 0;
  if (!ReadDate(text, at, day)) return std::nullopt;
  if (at == text.size()) return TimeSpan{days(day), days(day + 1)};
  if (text[at] != 'T' && text[at] != ' ') return std::nullopt;
  ++at;
  TimeKey begin = days(day);
  std::int64_t seconds = 0, span = 0;
  if (!ReadTime(text, at, seconds, begin.nanoseconds, span) || at != text.size())
    return std::nullopt;
  begin.seconds += seconds;
  const std::int64_t nanos = begin.nanoseconds + span;
  const TimeKey end{begin.seconds + nanos / NanosPerSecond,
                    static_cast<std::int32_t>(nanos % NanosPerSecond)};
  return TimeSpan{begin, end};
}

}  // namespace cycleperiod::cli

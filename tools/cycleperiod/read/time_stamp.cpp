#include "read/time_stamp.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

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
  if (sec == 60) {
    // A leap second: after hh:mm:59, before the next minute.
    seconds -= 1;
    nanos += static_cast<std::int32_t>(NanosPerSecond);
  }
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

// The fields of a stamp as a pattern reads them.
struct Fields {
  int year = -1, month = -1, day = -1, hour = 0, minute = 0, second = 0;
  std::int32_t nanos = 0;
  int half = -1;                      // %p: 0 AM, 1 PM
  std::int64_t offset = 0;            // seconds east of UTC
  std::optional<std::int64_t> epoch;  // %s
};

constexpr std::string_view MonthNames[] = {"january",   "february", "march",    "april",
                                           "may",       "june",     "july",     "august",
                                           "september", "october",  "november", "december"};
constexpr std::string_view DayNames[] = {"monday", "tuesday",  "wednesday", "thursday",
                                         "friday", "saturday", "sunday"};

char LowerByte(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsSpace(char c) { return c == ' ' || c == '\t'; }

// Whether `word` (lower case) is at `at`, in any case.
bool WordAt(std::string_view s, std::size_t at, std::string_view word) {
  if (at + word.size() > s.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i) {
    if (LowerByte(s[at + i]) != word[i]) return false;
  }
  return true;
}

// An English name of `names` at `at`, whole or its first three letters;
// its number from 1.
template <std::size_t N>
int NameAt(std::string_view s, std::size_t& at, const std::string_view (&names)[N]) {
  for (std::size_t k = 0; k < N; ++k) {
    for (const std::size_t size : {names[k].size(), std::size_t{3}}) {
      const std::string_view name = names[k].substr(0, size);
      const std::size_t end = at + size;
      if (WordAt(s, at, name) &&
          (end == s.size() || !std::isalpha(static_cast<unsigned char>(s[end])))) {
        at = end;
        return static_cast<int>(k) + 1;
      }
    }
  }
  return 0;
}

// From `least` to `most` digits at `at`.
bool SomeDigits(std::string_view s, std::size_t& at, std::size_t least, std::size_t most,
                int& value) {
  std::size_t count = 0;
  value = 0;
  while (count < most && at < s.size() && IsDigit(s[at])) {
    value = value * 10 + (s[at++] - '0');
    ++count;
  }
  return count >= least;
}

// The digits after a second's mark, as nanoseconds.
bool Fraction(std::string_view s, std::size_t& at, std::int32_t& nanos) {
  std::size_t count = 0;
  std::int32_t scale = 100'000'000;
  for (; at < s.size() && IsDigit(s[at]); ++at, ++count) {
    nanos += (s[at] - '0') * scale;
    scale /= 10;
  }
  return count > 0;
}

// A zone: Z, UTC or GMT with an optional offset, or an offset: +02:00,
// +0200, +02, -05.
bool Zone(std::string_view s, std::size_t& at, std::int64_t& offset) {
  bool named = false;
  if (at < s.size() && s[at] == 'Z') {
    ++at;
    return true;
  }
  if (WordAt(s, at, "utc") || WordAt(s, at, "gmt")) {
    at += 3;
    named = true;
  }
  if (at >= s.size() || (s[at] != '+' && s[at] != '-')) return named;
  const int sign = s[at++] == '+' ? 1 : -1;
  int hours = 0, minutes = 0;
  if (!Digits(s, at, 2, hours)) {
    // GMT+2
    if (!named || !SomeDigits(s, at, 1, 1, hours)) return false;
  } else if (at < s.size() && s[at] == ':') {
    ++at;
    if (!Digits(s, at, 2, minutes)) return false;
  } else if (at + 1 < s.size() && IsDigit(s[at])) {
    if (!Digits(s, at, 2, minutes)) return false;
  }
  if (hours > 23 || minutes > 59) return false;
  offset = sign * (hours * 3600 + minutes * 60);
  return true;
}

// Reads `text` from `at` by a strftime-style pattern (see ReadStamp).
bool Match(std::string_view pattern, std::string_view s, std::size_t& at, Fields& f) {
  for (std::size_t p = 0; p < pattern.size(); ++p) {
    const char c = pattern[p];
    if (c == ' ') {
      if (at >= s.size() || !IsSpace(s[at])) return false;
      while (at < s.size() && IsSpace(s[at])) ++at;
      continue;
    }
    if (c != '%' || p + 1 == pattern.size()) {
      if (at >= s.size() || s[at] != c) return false;
      ++at;
      continue;
    }
    const char d = pattern[++p];
    // A number of one or two digits takes two when another follows at once.
    const std::size_t least = p + 1 < pattern.size() && pattern[p + 1] == '%' ? 2 : 1;
    bool ok = true;
    switch (d) {
      case 'Y':
        ok = Digits(s, at, 4, f.year);
        break;
      case 'y':
        ok = Digits(s, at, 2, f.year);
        f.year += f.year < 69 ? 2000 : 1900;
        break;
      case 'm':
        ok = SomeDigits(s, at, least, 2, f.month);
        break;
      case 'e':
        if (at < s.size() && s[at] == ' ') ++at;
        [[fallthrough]];
      case 'd':
        ok = SomeDigits(s, at, least, 2, f.day);
        break;
      case 'H':
      case 'I':
        ok = SomeDigits(s, at, least, 2, f.hour);
        break;
      case 'M':
        ok = Digits(s, at, 2, f.minute);
        break;
      case 'S':
        ok = Digits(s, at, 2, f.second);
        break;
      case 'f':
        ok = Fraction(s, at, f.nanos);
        break;
      case 'p':
        ok = (WordAt(s, at, "am") || WordAt(s, at, "pm"));
        if (ok) {
          f.half = LowerByte(s[at]) == 'p' ? 1 : 0;
          at += 2;
        }
        break;
      case 'b':
      case 'B':
      case 'h':
        f.month = NameAt(s, at, MonthNames);
        ok = f.month > 0;
        break;
      case 'a':
      case 'A':
        ok = NameAt(s, at, DayNames) > 0;
        break;
      case 'z':
      case 'Z':
        ok = Zone(s, at, f.offset);
        break;
      case 's': {
        std::int64_t value = 0;
        const bool negative = at < s.size() && s[at] == '-';
        const std::size_t first = at += negative;
        for (; at < s.size() && IsDigit(s[at]) && at - first < 12; ++at)
          value = value * 10 + (s[at] - '0');
        ok = at > first;
        f.epoch = negative ? -value : value;
        break;
      }
      case 'T':
        ok = Match("%H:%M:%S", s, at, f);
        break;
      case 'F':
        ok = Match("%Y-%m-%d", s, at, f);
        break;
      case '%':
        ok = at < s.size() && s[at++] == '%';
        break;
      default:
        return false;
    }
    if (!ok) return false;
  }
  return true;
}

// The time of day after a date, if any, to the end of the text: a T, a
// space or a comma, then H:MM, H:MM:SS or H:MM:SS.fff (or ,fff), or HHMM
// or HHMMSS, an optional AM or PM, and an optional zone.
bool ReadTimeOfDay(std::string_view s, std::size_t at, Fields& f, bool separated = true) {
  if (at == s.size()) return separated;
  if (!separated) {
    // A time of day alone: H:MM and more, not digits alone.
    if (s.find(':') == s.npos) return false;
  } else if (s[at] == 'T') {
    ++at;
  } else if (s[at] == ',' || IsSpace(s[at])) {
    at += s[at] == ',';
    while (at < s.size() && IsSpace(s[at])) ++at;
  } else {
    return false;
  }
  const std::size_t begin = at;
  if (!SomeDigits(s, at, 1, 2, f.hour)) return false;
  if (at < s.size() && s[at] == ':') {
    ++at;
    if (!Digits(s, at, 2, f.minute)) return false;
    if (at < s.size() && s[at] == ':') {
      ++at;
      if (!Digits(s, at, 2, f.second)) return false;
      if (at + 1 < s.size() && (s[at] == '.' || s[at] == ',') && IsDigit(s[at + 1])) {
        ++at;
        Fraction(s, at, f.nanos);
      }
    }
  } else {
    // HHMM or HHMMSS, as the compact forms write it.
    while (at < s.size() && IsDigit(s[at])) ++at;
    if (at - begin != 4 && at - begin != 6) return false;
    std::size_t p = begin;
    Digits(s, p, 2, f.hour);
    Digits(s, p, 2, f.minute);
    if (at - begin == 6) Digits(s, p, 2, f.second);
  }
  while (at < s.size() && IsSpace(s[at])) ++at;
  if (WordAt(s, at, "am") || WordAt(s, at, "pm")) {
    f.half = LowerByte(s[at]) == 'p' ? 1 : 0;
    at += 2;
    while (at < s.size() && IsSpace(s[at])) ++at;
  }
  return at == s.size() || (Zone(s, at, f.offset) && at == s.size());
}

// The instant the fields name; false when they name none.
bool KeyOf(Fields f, TimeKey& key) {
  if (f.epoch) {
    key = TimeKey{*f.epoch, f.nanos};
    return true;
  }
  if (f.half >= 0) {
    if (f.hour < 1 || f.hour > 12) return false;
    f.hour = f.hour % 12 + 12 * f.half;
  }
  if (f.year < 0 || f.month < 1 || f.month > 12 || f.day < 1 ||
      f.day > DaysInMonth(f.year, f.month) || f.hour > 23 || f.minute > 59 || f.second > 60)
    return false;
  const bool leap = f.second == 60;
  key.seconds = DaysFromCivil(f.year, f.month, f.day) * SecondsPerDay + f.hour * 3600 +
                f.minute * 60 + (leap ? 59 : f.second) - f.offset;
  key.nanoseconds = f.nanos + (leap ? static_cast<std::int32_t>(NanosPerSecond) : 0);
  return true;
}

// A form of the table, and the time of day after it.
bool ReadForm(std::string_view pattern, std::string_view text, TimeKey& key) {
  Fields f;
  std::size_t at = 0;
  return Match(pattern, text, at, f) && ReadTimeOfDay(text, at, f) && KeyOf(f, key);
}

// The units of counts since 1970, finest last, and the instants a count's
// date must lie between (1900-01-01 and 2100-01-01).
constexpr std::int64_t EpochUnits[] = {NanosPerSecond, 1'000'000, 1'000, 1};
constexpr std::int64_t EarliestSecond = -2208988800, LatestSecond = 4102444800;

bool InRange(std::int64_t count, std::int64_t unit) {
  const std::int64_t perSecond = NanosPerSecond / unit;
  return count / perSecond >= EarliestSecond && count / perSecond < LatestSecond;
}

// The first unit, seconds first, in which a count since 1970 names an
// instant in range; 0 when none does.
std::int64_t EpochUnitOf(std::int64_t count) {
  for (const std::int64_t unit : EpochUnits) {
    if (InRange(count, unit)) return unit;
  }
  return 0;
}

// The count a whole number's digits make, when it fits.
std::optional<std::int64_t> CountOf(std::string_view whole) {
  if (whole.size() > 19) return std::nullopt;
  std::uint64_t digits = 0;
  for (const char c : whole) digits = digits * 10 + static_cast<unsigned>(c - '0');
  if (digits > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
  return static_cast<std::int64_t>(digits);
}

// YYYYMMDD, YYYYMMDDhhmm or YYYYMMDDhhmmss.
bool ReadCompact(std::string_view s, TimeKey& key) {
  if (s.size() != 8 && s.size() != 12 && s.size() != 14) return false;
  Fields f;
  std::size_t at = 0;
  Digits(s, at, 4, f.year);
  Digits(s, at, 2, f.month);
  Digits(s, at, 2, f.day);
  if (s.size() >= 12) {
    Digits(s, at, 2, f.hour);
    Digits(s, at, 2, f.minute);
  }
  if (s.size() == 14) Digits(s, at, 2, f.second);
  return KeyOf(f, key);
}

// All digits, or digits, a point and digits: a compact date, or a count
// since 1970 (a fraction only of seconds).
StampRead ReadDigits(std::string_view s, const StampForm& form, TimeKey& key) {
  const std::size_t point = s.find('.');
  const std::string_view whole = s.substr(0, point);
  if (point == s.npos && form.digits != StampForm::Digits::Epoch && ReadCompact(s, key))
    return StampRead::Read;
  if (form.digits == StampForm::Digits::Compact) return StampRead::Unreadable;
  const std::optional<std::int64_t> parsed = CountOf(whole);
  if (!parsed) return StampRead::Unreadable;
  const std::int64_t count = *parsed;
  std::int32_t nanos = 0;
  if (point != s.npos) {
    std::size_t at = point + 1;
    if (!Fraction(s, at, nanos) || at != s.size()) return StampRead::Unreadable;
  }
  const std::int64_t unit = form.epochNanos != 0 ? form.epochNanos : EpochUnitOf(count);
  if (unit == 0 || !InRange(count, unit) || (nanos != 0 && unit != NanosPerSecond))
    return StampRead::Unreadable;
  const std::int64_t perSecond = NanosPerSecond / unit;
  key = TimeKey{count / perSecond, static_cast<std::int32_t>(count % perSecond * unit) + nanos};
  return StampRead::Read;
}

bool IsDigitStamp(std::string_view s) {
  if (s.empty() || !IsDigit(s[0])) return false;
  std::size_t points = 0;
  for (const char c : s) {
    if (c == '.') {
      ++points;
    } else if (!IsDigit(c)) {
      return false;
    }
  }
  return points <= 1 && s.back() != '.';
}

}  // namespace

StampRead ReadStamp(std::string_view text, const StampForm& form, TimeKey& key) {
  if (!form.format.empty()) {
    Fields f;
    std::size_t at = 0;
    return Match(form.format, text, at, f) && at == text.size() && KeyOf(f, key)
               ? StampRead::Read
               : StampRead::Unreadable;
  }
  if (std::int64_t date = 0, time = 0;
      IsUsualSize(text.size()) && ReadUsualDate(text, date) && ReadUsualTimeOfDay(text, time)) {
    key = TimeKey{date + time, 0};
    if (text.size() == 19 && text[17] == '6') key = TimeKey{key.seconds - 1, NanosPerSecond};
    return StampRead::Read;
  }
  if (IsDigitStamp(text)) return ReadDigits(text, form, key);
  // The forms in order; a date whose day and month could be either way is
  // read only when both ways give the same date.
  std::optional<TimeKey> either;
  for (const DateForm& f : DateForms) {
    if (f.order != DateOrder::Unknown && form.order != DateOrder::Unknown && f.order != form.order)
      continue;
    TimeKey read;
    if (!ReadForm(f.pattern, text, read)) continue;
    if (f.order == DateOrder::Unknown || form.order != DateOrder::Unknown) {
      key = read;
      return StampRead::Read;
    }
    if (either && !(*either == read)) return StampRead::DayOrMonth;
    either = read;
  }
  if (!either) {
    // A time of day alone, as on a day of its own (one session's bars).
    Fields f;
    f.year = 1970;
    f.month = f.day = 1;
    return ReadTimeOfDay(text, 0, f, false) && KeyOf(f, key) ? StampRead::Read
                                                             : StampRead::Unreadable;
  }
  key = *either;
  return StampRead::Read;
}

std::optional<TimeKey> ParseTimeStamp(std::string_view text, const StampForm& form) {
  TimeKey key;
  return ReadStamp(text, form, key) == StampRead::Read ? std::optional<TimeKey>(key) : std::nullopt;
}

void SettleForm(std::string_view first, StampForm& form) {
  if (!form.format.empty()) return;
  if (IsDigitStamp(first) && form.digits == StampForm::Digits::Unknown) {
    TimeKey key;
    if (first.find('.') == first.npos && ReadCompact(first, key)) {
      form.digits = StampForm::Digits::Compact;
      return;
    }
    const std::optional<std::int64_t> count = CountOf(first.substr(0, first.find('.')));
    if (const std::int64_t unit = count ? EpochUnitOf(*count) : 0; unit != 0) {
      form.digits = StampForm::Digits::Epoch;
      form.epochNanos = unit;
    }
    return;
  }
  if (form.order == DateOrder::Unknown) {
    if (const std::optional<DateOrder> order = DateOrderOf(first)) form.order = *order;
  }
}

std::optional<DateOrder> DateOrderOf(std::string_view text) {
  TimeKey key;
  // Only the forms that need an order: a date the others read needs none.
  for (const DateForm& f : DateForms) {
    if (f.order == DateOrder::Unknown && ReadForm(f.pattern, text, key)) return std::nullopt;
  }
  bool asDmy = false, asMdy = false;
  for (const DateForm& f : DateForms) {
    if (f.order == DateOrder::Dmy) asDmy = asDmy || ReadForm(f.pattern, text, key);
    if (f.order == DateOrder::Mdy) asMdy = asMdy || ReadForm(f.pattern, text, key);
  }
  if (asDmy && asMdy) return DateOrder::Unknown;
  if (asDmy) return DateOrder::Dmy;
  if (asMdy) return DateOrder::Mdy;
  return std::nullopt;
}

std::optional<std::string> CheckTimeFormat(std::string_view format) {
  bool year = false, month = false, day = false;
  for (std::size_t p = 0; p < format.size(); ++p) {
    if (format[p] != '%') continue;
    if (++p == format.size()) return std::string("it ends in a lone %");
    const char d = format[p];
    if (std::string_view("YymdeHIMSfpbBhaAzZsTF%").find(d) == std::string_view::npos)
      return "%" + std::string(1, d) +
             " is not one of %Y %y %m %d %e %H %I %M %S %f %p %b %B %h %a %A %z %Z %s %T %F %%";
    year = year || d == 's' || d == 'Y' || d == 'y' || d == 'F';
    month = month || d == 's' || d == 'm' || d == 'b' || d == 'B' || d == 'h' || d == 'F';
    day = day || d == 's' || d == 'd' || d == 'e' || d == 'F';
  }
  if (!year || !month || !day)
    return std::string("it names no year, month and day (%Y or %y, %m or %b, %d; or %s)");
  return std::nullopt;
}

StampRead TimeStampReader::Read(std::string_view text, TimeKey& key) {
  if (!IsUsualSize(text.size()) || !form_.format.empty()) return ReadStamp(text, form_, key);
  // The date's ten bytes compared as eight and two.
  std::uint64_t head = 0;
  std::uint16_t tail = 0;
  std::memcpy(&head, text.data(), sizeof head);
  std::memcpy(&tail, text.data() + sizeof head, sizeof tail);
  if (!dated_ || head != dateHead_ || tail != dateTail_) {
    std::int64_t date = 0;
    dated_ = ReadUsualDate(text, date);
    if (!dated_) return ReadStamp(text, form_, key);
    dateHead_ = head;
    dateTail_ = tail;
    dateSeconds_ = date;
  }
  if (std::int64_t time = 0; ReadUsualTimeOfDay(text, time)) {
    key = TimeKey{dateSeconds_ + time, 0};
    if (text.size() == 19 && text[17] == '6') key = TimeKey{key.seconds - 1, NanosPerSecond};
    return StampRead::Read;
  }
  return ReadStamp(text, form_, key);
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
  if (begin.nanoseconds >= NanosPerSecond) {
    // Within a leap second, which ends where the next minute begins.
    const TimeKey end = nanos >= 2 * NanosPerSecond
                            ? TimeKey{begin.seconds + 1, 0}
                            : TimeKey{begin.seconds, static_cast<std::int32_t>(nanos)};
    return TimeSpan{begin, end};
  }
  const TimeKey end{begin.seconds + nanos / NanosPerSecond,
                    static_cast<std::int32_t>(nanos % NanosPerSecond)};
  return TimeSpan{begin, end};
}

}  // namespace cycleperiod::cli

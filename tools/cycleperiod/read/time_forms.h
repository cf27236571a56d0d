// The forms of dates that time stamps are read in: the one table of them.
// docs/cli.md lists it, and scripts/time_tables.py writes Python's copy.
#pragma once

#include <string_view>

namespace cycleperiod::cli {

// Which of the first two numbers of a date with slashes or dashes is the day.
enum class DateOrder : unsigned char { Unknown, Dmy, Mdy };

struct DateForm {
  std::string_view pattern;  // as --time-format writes it (see time_stamp.h)
  std::string_view example;
  DateOrder order;  // Dmy or Mdy: read so only when the column is (--date-order)
};

// Tried in this order, each followed by an optional time of day (see
// ReadTimeOfDay in time_stamp.cpp). All-digit stamps are read apart: the
// compact YYYYMMDD, YYYYMMDDhhmm and YYYYMMDDhhmmss first, then seconds,
// milliseconds, microseconds or nanoseconds since 1970, by the range that
// gives a date from 1900 to 2099.
inline constexpr DateForm DateForms[] = {
    {"%Y-%m-%d", "2023-06-30", DateOrder::Unknown},
    {"%Y/%m/%d", "2023/06/30", DateOrder::Unknown},
    {"%Y.%m.%d", "2023.06.30", DateOrder::Unknown},
    {"%Y%m%d", "20230630", DateOrder::Unknown},
    {"%d.%m.%Y", "30.06.2023", DateOrder::Unknown},
    {"%d/%m/%Y", "30/06/2023", DateOrder::Dmy},
    {"%m/%d/%Y", "06/30/2023", DateOrder::Mdy},
    {"%d-%m-%Y", "30-06-2023", DateOrder::Dmy},
    {"%m-%d-%Y", "06-30-2023", DateOrder::Mdy},
    {"%b %d, %Y", "Jun 30, 2023", DateOrder::Unknown},
    {"%b %d %Y", "June 30 2023", DateOrder::Unknown},
    {"%d %b %Y", "30 Jun 2023", DateOrder::Unknown},
    {"%d-%b-%Y", "30-Jun-2023", DateOrder::Unknown},
    {"%a, %d %b %Y", "Fri, 30 Jun 2023", DateOrder::Unknown},
    {"%a %b %d %Y", "Fri Jun 30 2023", DateOrder::Unknown},
};

}  // namespace cycleperiod::cli

// Reading price tables: dialects, encodings, columns, time stamps, missing
// bars and the messages that name what is wrong.
#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <random>
#include <string>

#include "read/block_reader.h"
#include "read/encoding.h"
#include "read/price_table.h"
#include "read/price_text.h"
#include "read/records.h"
#include "read/time_stamp.h"

namespace cycleperiod::cli {
namespace {

using namespace std::string_literals;

// ParsePrice gives an empty optional for text that is not wholly a number, and a float otherwise.
TEST(ParsePrice, IsExactAndStrict) {
  // Compared with a float literal, so the text must round exactly as the compiler rounds 104.06.
  EXPECT_EQ(ParsePrice("104.06"), 104.06F);
  EXPECT_EQ(ParsePrice(" +1e3 "), 1000.0F);
  // 16777217 is 2^24 + 1, halfway between the floats 2^24 and 2^24 + 2; ties to even picks 2^24.
  EXPECT_EQ(ParsePrice("16777217"), 16777216.0F);  // rounded to nearest, ties to even
  // 1e-40 is below the smallest normal float and is kept as a subnormal rather than read as zero.
  EXPECT_EQ(ParsePrice("1e-40"), 1e-40F);          // subnormal, kept
  EXPECT_EQ(ParsePrice("63,5625", nullptr, DecimalMark::Comma), 63.5625F);
  EXPECT_EQ(ParsePrice("-0,1", nullptr, DecimalMark::Comma), -0.1F);
  // NaN and infinities read as numbers here; they are refused as prices later, by the reader's
  // missing-price rules (see the errors below).
  EXPECT_TRUE(std::isnan(*ParsePrice("nan")));
  EXPECT_EQ(ParsePrice("-inf"), -std::numeric_limits<float>::infinity());
  // Empty or blank text, letters, a second point, trailing letters, hex, doubled or lone signs,
  // and a comma under the dot mark all give no value.
  for (const char* bad : {"", " ", "abc", "1.2.3", "12a", "0x10", "++1", "+-5", "-+5", "+", "1,5"})
    EXPECT_FALSE(ParsePrice(bad)) << "'" << bad << "'";
  // Under the comma mark, dots may only group thousands by three, so "1.23,5" (two digits) and
  // "12.3456,7" (four) fail, as do a dot as the decimal mark and two commas.
  for (const char* bad : {"1.5", "1,2,3", "1.23,5", "12.3456,7", ".234,5"})
    EXPECT_FALSE(ParsePrice(bad, nullptr, DecimalMark::Comma)) << "'" << bad << "'";
}

// Prices of the usual shape take a quick path; it gives the float that
// from_chars gives for the same text, to the bit, whichever the decimal
// mark: every digit count and place of the mark, the signs, and the limit
// of the path (2^24) on either side.
TEST(ParsePrice, UsualShapesReadAsFromChars) {
  // The fixed texts sit at the edges: signed zeros, 2^24 and 2^24 + 1 with and without a point,
  // nine and ten digits, eight decimal places, a point at either end, leading zeros, and
  // 4294967301, just above 2^32.
  std::vector<std::string> texts = {
      "0",         "-0",         "0.0",       "-0.000",        "16777216",   "16777217",
      "1677721.7", "0.16777217", "999999999", "1000000000",    "0.00000001", "123456789.5",
      "1.",        ".5",         "-.5",       "00000000001.5", "4294967301"};
  // A fixed seed makes the random texts the same on every run.
  std::mt19937 random(22);
  // count is the number of digits, 1 to 10, and places how many of them follow the point, 0
  // meaning no point.
  for (std::size_t count = 1; count <= 10; ++count) {
    for (std::size_t places = 0; places <= count; ++places) {
      for (int i = 0; i < 300; ++i) {
        std::string text = random() % 2 == 0 ? "-" : "";
        for (std::size_t k = 0; k < count; ++k) {
          // The point goes before digit count - places; when that is the first digit a 0 is put in
          // front, so count 3 with places 3 gives "0.ddd".
          if (k == count - places && places > 0) text += k == 0 ? "0." : ".";
          text += static_cast<char>('0' + random() % 10);
        }
        texts.push_back(text);
      }
    }
  }
  for (const std::string& text : texts) {
    float expected = 0.0F;
    // from_chars into a float gives the correctly rounded value, which is what the quick path must
    // equal; a failure here means the generator made text it cannot read.
    ASSERT_EQ(std::from_chars(text.data(), text.data() + text.size(), expected).ec, std::errc())
        << text;
    std::string comma = text;
    // The same digits with a comma for the point must give the same float under the comma mark.
    std::replace(comma.begin(), comma.end(), '.', ',');
    for (const auto& [written, mark] :
         {std::pair(text, DecimalMark::Dot), std::pair(comma, DecimalMark::Comma)}) {
      const std::optional<float> value = ParsePrice(written, nullptr, mark);
      ASSERT_TRUE(value) << written;
      // memcmp compares the bits, so -0 and +0 differ here though == calls them equal.
      EXPECT_EQ(std::memcmp(&*value, &expected, sizeof expected), 0)
          << written << " read as " << *value << ", not " << expected;
    }
  }
}

// Beyond single precision a number is infinite, nearer zero than its
// smallest value it is zero (signed), as a cast to float rounds it.
TEST(ParsePrice, RoundsNumbersOutsideSinglePrecision) {
  const float inf = std::numeric_limits<float>::infinity();
  const float tiniest = std::numeric_limits<float>::denorm_min();
  struct Case {
    const char* text;
    float value;
    bool overflow;
  };
  // The exponent applies to all the digits at once, so 0.000...01e80 is 1e39, infinite, and
  // 1e20e-70 is 1e-50, zero; 7e-46 and 7.1e-46 fall either side of half the smallest subnormal
  // (about 7.006e-46, half of 1.4e-45), one rounding to zero and the other up to it.
  const Case cases[] = {
      {"1e39", inf, true},
      {"-1e39", -inf, true},
      {"3.4028235e38", std::numeric_limits<float>::max(), false},
      {"3.4028236e38", inf, true},
      {"123456789012345678901234567890123456789012", inf, true},
      {"0.00000000000000000000000000000000000000001e80", inf, true},
      {"1e99999999999999999999999", inf, true},
      {"1e-50", 0.0F, false},
      {"-1e-50", -0.0F, false},
      {"7e-46", 0.0F, false},
      {"7.1e-46", tiniest, false},
      {"0.0000000000000000000000000000000000000000000000000001", 0.0F, false},
      {"100000000000000000000e-70", 0.0F, false},
      {"1e-99999999999999999999999", 0.0F, false},
  };
  for (const Case& c : cases) {
    // The flag starts as the opposite of the expected answer, so the check fails if ParsePrice
    // leaves it unwritten.
    bool overflow = !c.overflow;
    const std::optional<float> value = ParsePrice(c.text, &overflow);
    ASSERT_TRUE(value) << c.text;
    EXPECT_EQ(*value, c.value) << c.text;
    // signbit tells -0 from +0, which == cannot, so a negative number that rounds to zero must
    // keep its sign.
    EXPECT_EQ(std::signbit(*value), std::signbit(c.value)) << c.text;
    // Only an infinite result sets the flag; rounding to zero is not reported.
    EXPECT_EQ(overflow, c.overflow) << c.text;
  }
  // The comma mark reads exponents too, rounding out of range the same way.
  EXPECT_EQ(ParsePrice("-1,5e-60", nullptr, DecimalMark::Comma), -0.0F);
  EXPECT_EQ(ParsePrice("1,5e60", nullptr, DecimalMark::Comma), inf);
}

// 2024-01-02 00:00 UTC in Unix seconds.
constexpr std::int64_t Jan2 = 1704153600;

// A TimeKey holds seconds from the Unix epoch, negative before it, and nanoseconds.
TEST(ParseTimeStamp, ReadsTheUsualFormsAndNothingElse) {
  struct Case {
    const char* text;
    std::optional<TimeKey> key;
  };
  // "20241301" fails as a date with month 13 and is read as Unix seconds; an offset is subtracted
  // to give UTC, and a one-digit hour is read; "01/02/2024" has no key without a column order,
  // while "13/01/2024" can only be day first; a month name needs a year.
  const Case cases[] = {
      {"2024-01-02", TimeKey{Jan2, 0}},
      {"2024/01/02", TimeKey{Jan2, 0}},
      {"20240102", TimeKey{Jan2, 0}},
      {"2024-01-02 09:31", TimeKey{Jan2 + 9 * 3600 + 31 * 60, 0}},
      {"2024-01-02T09:31:07", TimeKey{Jan2 + 9 * 3600 + 31 * 60 + 7, 0}},
      {"2024-01-02T09:31:07.25", TimeKey{Jan2 + 9 * 3600 + 31 * 60 + 7, 250'000'000}},
      {"2024-01-02T09:31:07Z", TimeKey{Jan2 + 9 * 3600 + 31 * 60 + 7, 0}},
      {"2024-01-02T10:31:07+01:00", TimeKey{Jan2 + 9 * 3600 + 31 * 60 + 7, 0}},
      {"20240102 09:31", TimeKey{Jan2 + 9 * 3600 + 31 * 60, 0}},
      {"1704153600", TimeKey{Jan2, 0}},    // whole Unix seconds
      {"20241301", TimeKey{20241301, 0}},  // no month 13: Unix seconds
      {"1970-01-01", TimeKey{0, 0}},
      {"1969-12-31", TimeKey{-86400, 0}},
      {"2000-02-29", TimeKey{951782400, 0}},
      {"2023-02-29", std::nullopt},
      {"2024-01-02 24:00", std::nullopt},
      {"2024-01-02 9:31", TimeKey{Jan2 + 9 * 3600 + 31 * 60, 0}},
      {"2024-01-02T", std::nullopt},
      {"01/02/2024", std::nullopt},  // day or month first: the column says
      {"13/01/2024", TimeKey{1705104000, 0}},
      {"09:31", TimeKey{9 * 3600 + 31 * 60, 0}},
      {"Jan 2, 2024", TimeKey{Jan2, 0}},
      {"Jan 2", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    const std::optional<TimeKey> key = ParseTimeStamp(c.text);
    // ASSERT stops the case before dereferencing an expected key that is absent.
    ASSERT_EQ(key.has_value(), c.key.has_value()) << c.text;
    if (key) {
      EXPECT_EQ(key->seconds, c.key->seconds) << c.text;
      EXPECT_EQ(key->nanoseconds, c.key->nanoseconds) << c.text;
    }
  }
}

// Time stamps of the usual shapes take a quick path; whatever their bytes,
// it reads what the full reading of a date reads (the beginning of its
// span). A reader of rows, which
// keeps the last date, reads each as ParseTimeStamp does.
TEST(ParseTimeStamp, UsualShapesReadAsTheFullReading) {
  // Every month 0 to 13 and days 0 to 32, in years before, at and after the epoch, leap and not,
  // so impossible fields are among the texts.
  std::vector<std::string> texts;
  char text[32];
  for (const int year : {1969, 1970, 2000, 2023, 2024, 2100}) {
    for (int month = 0; month <= 13; ++month) {
      for (const int day : {0, 1, 28, 29, 30, 31, 32}) {
        std::snprintf(text, sizeof text, "%04d-%02d-%02d", year, month, day);
        texts.emplace_back(text);
      }
    }
  }
  for (const int hour : {0, 9, 23, 24}) {
    for (const int minute : {0, 59, 60}) {
      for (const int second : {0, 59, 60, 61}) {
        // Hours up to 24, minutes up to 60 and seconds up to 61; each stamp is also kept cut to 16
        // bytes, without its seconds.
        std::snprintf(text, sizeof text, "2024-02-29T%02d:%02d:%02d", hour, minute, second);
        texts.emplace_back(text);
        texts.emplace_back(std::string(text, 16));
      }
    }
  }
  // Each byte replaced by others that could pass for it.
  for (const std::string base : {"2024-02-29", "2024-02-29 23:59", "1999-12-31T00:00:60"}) {
    // Each byte of the three base stamps is replaced in turn by each of the characters that could
    // stand there.
    for (std::size_t at = 0; at < base.size(); ++at) {
      for (const char c : std::string_view("09-: T/a+Z.\0")) {
        texts.push_back(base);
        texts.back()[at] = c;
      }
    }
  }
  for (const std::string& t : texts) {
    const std::optional<TimeKey> key = ParseTimeStamp(t);
    const std::optional<TimeSpan> span = ParseTimeSpan(t);
    // Time stamps come in more forms than the dates of --from and --to.
    if (span) {
      // Wherever the span reading takes a text, the stamp reading must take it too and give the
      // span's start; the reverse need not hold.
      ASSERT_TRUE(key) << Quoted(t);
      EXPECT_EQ(*key, span->begin) << Quoted(t);
    }
  }
  // A run of NUL bytes, a bare seconds count and a stamp with Z come first, so the reader meets
  // odd shapes before the others.
  const std::string others[] = {std::string(10, '\0'), "1704153600", "2024-01-02T09:31:07Z"};
  texts.insert(texts.begin(), std::begin(others), std::end(others));
  // One reader reads every text, so the date it keeps carries from each stamp to the next.
  TimeStampReader reader;
  for (const std::string& t : texts) {
    // After a time of the same date bytes, and again.
    for (const std::string& u : {t.substr(0, 10) + " 12:00", t, t}) {
      const std::optional<TimeKey> read = reader.Read(u);
      // The reader and ParseTimeStamp must agree on whether a text reads before their values are
      // compared.
      ASSERT_EQ(read.has_value(), ParseTimeStamp(u).has_value()) << Quoted(u);
      if (read) {
        EXPECT_EQ(*read, *ParseTimeStamp(u)) << Quoted(u);
      }
    }
  }
}

// A --from or --to date is the whole span it names, as instants.
// 2023-06-30 00:00 UTC in Unix seconds.
constexpr std::int64_t Jun30 = 1688083200;

// The forms sources write, each read as the instant it names; dates whose
// day and month could be either way read by the column's order only.
TEST(ReadStamp, ReadsTheFormsSourcesWrite) {
  // A default form has no order for day and month; dmy and mdy settle it either way.
  StampForm plain, dmy, mdy;
  dmy.order = DateOrder::Dmy;
  mdy.order = DateOrder::Mdy;
  // H14 is 14 hours after Jun30, Jun30 + 50400 seconds.
  constexpr std::int64_t H14 = Jun30 + 14 * 3600;
  struct Case {
    const char* text;
    const StampForm* form;
    StampRead read;
    TimeKey key;
  };
  // "06/07/2023" needs an order: day first it is 6 days after Jun30, month first 23 days before;
  // "07/07/2023" reads the same either way. A 13-digit count reads as milliseconds, 16 as
  // microseconds and 19 as nanoseconds, but a fraction on milliseconds or a 20-digit count does
  // not read. A leap second keeps 23:59:59's seconds with 1'000'000'000 nanoseconds.
  const Case cases[] = {
      {"2023.06.30", &plain, StampRead::Read, {Jun30, 0}},
      {"2023.06.30 14:00", &plain, StampRead::Read, {H14, 0}},
      {"20230630 140000", &plain, StampRead::Read, {H14, 0}},
      {"202306301400", &plain, StampRead::Read, {H14, 0}},
      {"20230630140005", &plain, StampRead::Read, {H14 + 5, 0}},
      {"30.06.2023 14:00:00.000", &plain, StampRead::Read, {H14, 0}},
      {"30.06.2023", &mdy, StampRead::Read, {Jun30, 0}},  // dots: always day first
      {"06/30/2023", &plain, StampRead::Read, {Jun30, 0}},
      {"30/06/2023 14:00", &plain, StampRead::Read, {H14, 0}},
      {"06/07/2023", &plain, StampRead::DayOrMonth, {}},
      {"06/07/2023", &dmy, StampRead::Read, {Jun30 + 6 * 86400, 0}},
      {"06/07/2023", &mdy, StampRead::Read, {Jun30 - 23 * 86400, 0}},
      {"07/07/2023", &plain, StampRead::Read, {Jun30 + 7 * 86400, 0}},  // either way
      {"30/06/2023", &mdy, StampRead::Unreadable, {}},
      {"6/30/2023 4:00:00 PM", &plain, StampRead::Read, {Jun30 + 16 * 3600, 0}},
      {"6/30/2023 12:30 AM", &plain, StampRead::Read, {Jun30 + 30 * 60, 0}},
      {"Jun 30, 2023", &plain, StampRead::Read, {Jun30, 0}},
      {"June 30, 2023", &plain, StampRead::Read, {Jun30, 0}},
      {"30 Jun 2023", &plain, StampRead::Read, {Jun30, 0}},
      {"30-JUN-2023", &plain, StampRead::Read, {Jun30, 0}},
      {"30 September 2023", &plain, StampRead::Read, {Jun30 + 92 * 86400, 0}},
      {"Fri, 30 Jun 2023 14:00:00 GMT", &plain, StampRead::Read, {H14, 0}},
      {"1688083200", &plain, StampRead::Read, {Jun30, 0}},
      {"1688083200.5", &plain, StampRead::Read, {Jun30, 500'000'000}},
      {"1688083200000", &plain, StampRead::Read, {Jun30, 0}},
      {"1688083200123456", &plain, StampRead::Read, {Jun30, 123'456'000}},
      {"1688083200123456789", &plain, StampRead::Read, {Jun30, 123'456'789}},
      {"1688083200000.5", &plain, StampRead::Unreadable, {}},
      {"99999999999999999999", &plain, StampRead::Unreadable, {}},
      {"2023-06-30 16:00:00+02:00", &plain, StampRead::Read, {H14, 0}},
      {"2023-06-30 16:00:00 +0200", &plain, StampRead::Read, {H14, 0}},
      {"30.06.2023 16:00 GMT+0200", &plain, StampRead::Read, {H14, 0}},
      {"2023-06-30 09:00 -05:00", &plain, StampRead::Read, {H14, 0}},
      {"2023-06-30 14:00 UTC", &plain, StampRead::Read, {H14, 0}},
      {"2016-12-31 23:59:60", &plain, StampRead::Read, {1483228799, 1'000'000'000}},
      {"2016-12-31T23:59:60.5Z", &plain, StampRead::Read, {1483228799, 1'500'000'000}},
      {"31.12.2016 23:59:60", &plain, StampRead::Read, {1483228799, 1'000'000'000}},
      {"30.13.2023", &plain, StampRead::Unreadable, {}},
      {"Jun 31, 2023", &plain, StampRead::Unreadable, {}},
      {"2023-06-30 14:00 nonsense", &plain, StampRead::Unreadable, {}},
      {"6/30/2023 13:00 PM", &plain, StampRead::Unreadable, {}},
      {"", &plain, StampRead::Unreadable, {}},
  };
  for (const Case& c : cases) {
    TimeKey key;
    // ReadStamp gives a StampRead status; the key it fills is checked only when the status is
    // Read.
    EXPECT_EQ(ReadStamp(c.text, *c.form, key), c.read) << c.text;
    if (c.read == StampRead::Read) {
      EXPECT_EQ(key, c.key) << c.text << ": " << key.seconds << " " << key.nanoseconds;
    }
  }
  // A leap second comes after 23:59:59 and before the next day.
  const TimeKey leap = *ParseTimeStamp("2016-12-31 23:59:60");
  // With seconds compared first, the leap key, 1483228799 s and 1e9 ns, is above 1483228799 s with
  // 999e6 ns and below 1483228800 s with 0 ns.
  EXPECT_LT(*ParseTimeStamp("2016-12-31 23:59:59.999"), leap);
  EXPECT_LT(leap, *ParseTimeStamp("2017-01-01 00:00:00"));
}

// A column's first stamp settles how all-digit stamps read: compact dates
// keep their meaning, counts keep the first one's unit.
TEST(ReadStamp, TheFirstStampSettlesTheColumn) {
  // SettleForm fixes a form from the column's first stamp; the forms are then used to read the
  // stamps after it.
  StampForm compact, millis, dates;
  SettleForm("20230630", compact);
  EXPECT_EQ(compact.digits, StampForm::Digits::Compact);
  // After a compact date, a ten-digit count is no longer read as seconds.
  EXPECT_EQ(ParseTimeStamp("1688083200", compact), std::nullopt);
  SettleForm("1688083200000", millis);
  EXPECT_EQ(millis.epochNanos, 1'000'000);
  // As milliseconds, 20230630 is 20230 s and 630 ms, that is 630'000'000 ns, shortly after the
  // epoch.
  EXPECT_EQ(ParseTimeStamp("20230630", millis), (TimeKey{20230, 630'000'000}));  // 1970
  // 1688083260000 ms is 60000 ms, one minute, past Jun30.
  EXPECT_EQ(ParseTimeStamp("1688083260000", millis), (TimeKey{Jun30 + 60, 0}));
  SettleForm("13/06/2023", dates);
  EXPECT_EQ(dates.order, DateOrder::Dmy);
  // DateOrderOf gives Unknown when both fields could be the month, the order when one field is
  // above 12, and no value for a stamp not of that shape.
  EXPECT_EQ(DateOrderOf("06/07/2023"), DateOrder::Unknown);
  EXPECT_EQ(DateOrderOf("06/13/2023"), DateOrder::Mdy);
  EXPECT_EQ(DateOrderOf("2023-06-13"), std::nullopt);
}

// --time-format: strftime-style, the whole stamp.
TEST(ReadStamp, ByAFormat) {
  // One form is reused, only its format changing from case to case.
  StampForm form;
  struct Case {
    const char* format;
    const char* text;
    std::optional<TimeKey> key;
  };
  // %z subtracts its offset, %p turns 2 pm into 14, %f reads .25 as 250'000'000 ns; a stamp with
  // text beyond the format, or of another shape, gives no key.
  const Case cases[] = {
      {"%d.%m.%y %H:%M", "30.06.23 14:00", TimeKey{Jun30 + 14 * 3600, 0}},
      {"%Y%m%d %H%M%S", "20230630 140000", TimeKey{Jun30 + 14 * 3600, 0}},
      {"%d/%b/%Y:%H:%M:%S %z", "30/Jun/2023:16:00:00 +0200", TimeKey{Jun30 + 14 * 3600, 0}},
      {"%A %e %B %Y %I:%M %p", "Friday 30 June 2023 2:00 pm", TimeKey{Jun30 + 14 * 3600, 0}},
      {"%s", "1688083200", TimeKey{Jun30, 0}},
      {"%F %T.%f", "2023-06-30 14:00:00.25", TimeKey{Jun30 + 14 * 3600, 250'000'000}},
      {"%d.%m.%Y", "30.06.2023 14:00", std::nullopt},  // the whole stamp
      {"%d.%m.%Y", "2023-06-30", std::nullopt},
  };
  for (const Case& c : cases) {
    form.format = c.format;
    EXPECT_EQ(ParseTimeStamp(c.text, form), c.key) << c.format << " " << c.text;
  }
  // CheckTimeFormat gives no value for a usable format and a message otherwise: a format without a
  // date, an unknown directive or a lone % at the end are refused.
  EXPECT_EQ(CheckTimeFormat("%d.%m.%Y"), std::nullopt);
  EXPECT_NE(CheckTimeFormat("%H:%M"), std::nullopt);
  EXPECT_NE(CheckTimeFormat("%Y-%m-%d %Q"), std::nullopt);
  EXPECT_NE(CheckTimeFormat("%Y-%m-%d %"), std::nullopt);
}

// A span runs from the start of what its text names up to the start of the next unit: 09:31 is
// 34260 s into the day, so the minute ends at 34320.
TEST(ParseTimeSpan, NamesTheWholeSpan) {
  constexpr std::int64_t Day = 86400;
  struct Case {
    const char* text;
    std::int64_t begin, end;  // seconds
    // The end's nanoseconds, 0 unless the text has a fraction; two fraction digits give a span of
    // one hundredth of a second, .25 ending at .26.
    std::int32_t endNanos = 0;
  };
  const Case cases[] = {
      {"2024", 1704067200, 1735689600},
      {"2024-01", 1704067200, Jan2 + 30 * Day},
      {"2024/02", Jan2 + 30 * Day, Jan2 + 59 * Day},
      {"2024-12", 1733011200, 1735689600},
      {"2024-01-02", Jan2, Jan2 + Day},
      {"20240102", Jan2, Jan2 + Day},
      {"2024/01/02", Jan2, Jan2 + Day},
      {"2024-01-02 09:31", Jan2 + 34260, Jan2 + 34320},
      {"2024-01-02T09:31:07", Jan2 + 34267, Jan2 + 34268},
      {"2024-01-02T09:31:07.25", Jan2 + 34267, Jan2 + 34267, 260'000'000},
      {"2024-01-02T10:31Z", Jan2 + 37860, Jan2 + 37920},
      {"2024-01-02T10:31+01:00", Jan2 + 34260, Jan2 + 34320},
      // A leap second: after 23:59:59, up to the next day.
      {"2016-12-31 23:59:60", 1483228799, 1483228800},
  };
  for (const Case& c : cases) {
    const std::optional<TimeSpan> span = ParseTimeSpan(c.text);
    ASSERT_TRUE(span) << c.text;
    EXPECT_EQ(span->begin.seconds, c.begin) << c.text;
    EXPECT_EQ(span->end.seconds, c.end) << c.text;
    EXPECT_EQ(span->end.nanoseconds, c.endNanos) << c.text;
  }
  // Refused: an empty text, a two-digit year, impossible months and days, a one-digit month, a
  // word, trailing text, a T with no time, 24:00, a bare seconds count (which ParseTimeStamp
  // reads) and an hour alone.
  for (const char* bad :
       {"", "08-06-30", "2008-13-45", "2008-13", "2008-02-30", "2008-6-30", "June", "2008-06-30x",
        "2008-06-30T", "2008-06-30 24:00", "1704153600", "2008-06-30T10"})
    EXPECT_FALSE(ParseTimeSpan(bad)) << bad;
}

// ASCII text as UTF-16, little or big endian, with or without a mark.
std::string Utf16(const std::string& ascii, bool bigEndian, bool mark) {
  // The mark is the byte order mark for the chosen endianness.
  std::string out = mark ? (bigEndian ? "\xFE\xFF"s : "\xFF\xFE"s) : ""s;
  // Each ASCII byte becomes two bytes with a zero high byte, put first in big endian; the s suffix
  // is needed, since a plain "\0" would be an empty C string.
  for (const char c : ascii) out += bigEndian ? "\0"s + c : c + "\0"s;
  return out;
}

// One parameter of the Tables suite: the input text, the options, and the columns, times and
// skipped flags expected back.
struct TableCase {
  const char* name;
  std::string text;
  ReadOptions options;
  std::string timeName;
  std::vector<float> high, low;
  std::vector<std::string> times;
  // Compared whole, so a table with no skipped row must leave it empty.
  std::vector<std::uint8_t> skipped = {};  // empty when no bar is skipped
};

// gtest calls PrintTo for a failing parameter, printing its name instead of its bytes.
void PrintTo(const TableCase& c, std::ostream* os) { *os << c.name; }

ReadOptions Plain() { return ReadOptions{}; }

// Takes a plain function pointer; the captureless lambdas in the cases convert to it.
ReadOptions With(void (*change)(ReadOptions&)) {
  ReadOptions options;
  change(options);
  return options;
}

class Tables : public ::testing::TestWithParam<TableCase> {};

TEST_P(Tables, ReadAsWritten) {
  const TableCase& c = GetParam();
  const PriceTable t = ReadPrices(c.text, "input", c.options);
  EXPECT_EQ(t.timeName, c.timeName);
  // skipped is compared before the sizes, so a table that lists skipped flags when none were
  // expected fails here.
  EXPECT_EQ(t.skipped, c.skipped);
  ASSERT_EQ(t.size(), c.high.size());
  for (std::size_t i = 0; i < t.size(); ++i) {
    if (t.IsSkipped(i)) continue;  // its missing price is NaN or infinite
    EXPECT_EQ(t.high[i], c.high[i]) << i;
    EXPECT_EQ(t.low[i], c.low[i]) << i;
  }
  ASSERT_EQ(t.timeEnds.size(), c.times.size());
  for (std::size_t i = 0; i < c.times.size(); ++i) EXPECT_EQ(t.time(i), c.times[i]);
  // newestFirst passes through from the options; the rows stay in file order, as the NewestFirst
  // case shows.
  EXPECT_EQ(t.newestFirst, c.options.newestFirst);
}

// The cases cover detection of comma, semicolon and tab delimiters, header names in any case, a
// blank line, a UTF-8 mark, a time column anywhere, Date and Time columns joined as "Date Time", a
// decimal comma found in the values, UTF-16 either way, line ends of CR alone, and missing prices:
// empty, NaN, -inf and -1e39 (infinite once rounded) are skipped, while 1e-50 is kept as 0.
INSTANTIATE_TEST_SUITE_P(
    CsvReader, Tables,
    ::testing::Values(
        TableCase{"Comma",
                  "Date,Open,High,Low\n2024-01-02,1,3,2\n2024-01-03,1,5,4\n",
                  Plain(),
                  "Date",
                  {3, 5},
                  {2, 4},
                  {"2024-01-02", "2024-01-03"}},
        TableCase{
            "SemicolonCrlf", "time;HIGH;low\r\n1;3.5;2\r\n", Plain(), "time", {3.5}, {2}, {"1"}},
        TableCase{"Tab",
                  "timestamp\thigh\tlow\n1688083200000\t3\t2\n\n1688083260000\t5\t4",
                  Plain(),
                  "timestamp",
                  {3, 5},
                  {2, 4},
                  {"1688083200000", "1688083260000"}},
        TableCase{"Quoted",
                  "\"date\",\"high\",\"low\",\"note\"\n\"Jan 2, 2024\",\"3\" ,2,\"a \"\"b\"\"\"\n",
                  Plain(),
                  "date",
                  {3},
                  {2},
                  {"Jan 2, 2024"}},
        TableCase{
            "NoTimeColumn", "\xEF\xBB\xBFhigh,low,close\n3,2,2.5\n", Plain(), "", {3}, {2}, {}},
        TableCase{"TimeColumnAnywhere",
                  "Open,High,Low,Date/Time\n1,3,2,2024-01-02 09:31\n",
                  Plain(),
                  "Date/Time",
                  {3},
                  {2},
                  {"2024-01-02 09:31"}},
        TableCase{"TimeColumnInBrackets",
                  "high,low,<DATE>\n3,2,20240102\n",
                  Plain(),
                  "<DATE>",
                  {3},
                  {2},
                  {"20240102"}},
        TableCase{"DateAndTimeJoined",
                  "Date,Time,Open,High,Low\n2024-01-02,09:31,1,3,2\n2024-01-02,09:32,1,5,4\n",
                  Plain(),
                  "Date Time",
                  {3, 5},
                  {2, 4},
                  {"2024-01-02 09:31", "2024-01-02 09:32"}},
        TableCase{"TimeColumnByOption",
                  "date,When,high,low\nx,30.06.2023,3,2\n",
                  With([](ReadOptions& o) { o.columns.time = "WHEN"; }),
                  "When",
                  {3},
                  {2},
                  {"30.06.2023"}},
        TableCase{"DecimalCommaDetected",
                  "Date;High;Low\n2024-01-02;63,5625;62\n2024-01-03;64;62,75\n",
                  Plain(),
                  "Date",
                  {63.5625F, 64},
                  {62, 62.75F},
                  {"2024-01-02", "2024-01-03"}},
        TableCase{"DecimalCommaByOption",
                  "high,low\n\"63,5\",\"62,25\"\n",
                  With([](ReadOptions& o) { o.decimalComma = true; }),
                  "",
                  {63.5F},
                  {62.25F},
                  {}},
        TableCase{"Utf16LittleEndianWithMark",
                  Utf16("date,high,low\r\n1,3,2\r\n", false, true),
                  Plain(),
                  "date",
                  {3},
                  {2},
                  {"1"}},
        TableCase{"Utf16BigEndianWithoutMark",
                  Utf16("high;low\n3;2\n", true, false),
                  Plain(),
                  "",
                  {3},
                  {2},
                  {}},
        TableCase{"CarriageReturnsOnly",
                  "date,high,low\r\r1,3,2\r\r2,5,4\r",
                  Plain(),
                  "date",
                  {3, 5},
                  {2, 4},
                  {"1", "2"}},
        TableCase{"MissingBarsSkipped",
                  "date,high,low\n1,2,1\n2,,1\n3,NaN,1\n4,3,-inf\n5,4,3\n6,-1e39,1\n"
                  "7,4,1e-50\n",
                  With([](ReadOptions& o) { o.missing = MissingPolicy::Skip; }),
                  "date",
                  {2, 0, 0, 0, 4, 0, 4},
                  {1, 0, 0, 0, 3, 0, 0},
                  {"1", "2", "3", "4", "5", "6", "7"},
                  {0, 1, 1, 1, 0, 1, 0}},
        TableCase{"NewestFirst",
                  "date,high,low\n2024-01-03,3,2\n2024-01-03,4,2\n2024-01-02,5,4\n",
                  With([](ReadOptions& o) { o.newestFirst = true; }),
                  "date",
                  {3, 4, 5},
                  {2, 2, 4},
                  {"2024-01-03", "2024-01-03", "2024-01-02"}},
        TableCase{"TimesOfDayAlone",
                  "time,high,low\n09:30,3,2\n09:31,5,4\n",
                  Plain(),
                  "time",
                  {3, 5},
                  {2, 4},
                  {"09:30", "09:31"}}),
    [](const ::testing::TestParamInfo<TableCase>& param) { return std::string(param.param.name); });

// Each bad input must give exactly the message shown, naming the line, the column and the option
// that would help.
TEST(CsvReader, ErrorsNameWhatIsWrong) {
  struct Case {
    std::string text;
    ReadOptions options;
    const char* message;
  };
  const ReadOptions plain = Plain();
  const Case cases[] = {
      {"", plain, "input: the input is empty"},
      {"date,high,low\n", plain, "input: no price bars after the header row"},
      {"date,open,close\n1,2,3\n", plain,
       "input: no column named 'high' or the like; columns found: date, open, close; name the "
       "column with --high-column"},
      {"date,open,high,low\n1,2,3,4\n", With([](ReadOptions& o) { o.delimiter = ';'; }),
       "input: no column named 'high' or the like: the header has a single column, "
       "'date,open,high,low'; is "
       "the delimiter ','? (--delimiter ,)"},
      {"date,high,low,High\n1,2,1,2\n", plain,
       "input: columns 2 and 4 are both named 'high'; which one to read is ambiguous (name one "
       "with --high-column)"},
      {"date,high,low\n1,2,1\n2,x,1\n", plain,
       "input line 3, column 'high': 'x' is not a number (--high-column names another column)"},
      {"date,high,low\n1,+-5,1\n", plain,
       "input line 2, column 'high': '+-5' is not a number (--high-column names another column)"},
      {"date,high,low\n1,\"12\"junk,1\n", plain,
       "input line 2, column 'high': text after the closing quote in '\"12\"junk'"},
      {"date,high,low\n1,1\0x,1\n"s, plain,
       "input line 2, column 'high': '1\\x00x' is not a number (--high-column names another "
       "column)"},
      {"date,high,low\r\r1,2,1\r\r2,x,1\r", plain,
       "input line 5, column 'high': 'x' is not a number (--high-column names another column)"},
      {"date,high,low\n1,2,1\n\n2,3\n", plain, "input line 4: 2 fields where the header has 3"},
      {"date,high,low\n1,1e39,1\n", plain,
       "input line 2, column 'high': '1e39' is beyond single precision, an infinite price; "
       "--missing skip leaves such bars out of the measurement"},
      {"date,high,low\n\"1,2,1\n", plain,
       "input line 2, column 'date': a quoted field is not closed"},
      {"date;high;low\n1;1,5;1\n2;2.5;1\n", plain,
       "input line 3, column 'high': '2.5' is not a number: the decimal mark is a comma "
       "(--decimal-comma, or found in the file), and dots "
       "separate thousands only in groups of three (1.803,10)"},
      {"date,high,low\n1,2,1\n2,,1\n", plain,
       "input line 3, column 'high': the price is empty; --missing skip leaves such bars out of "
       "the measurement"},
      {"date,high,low\n1,2,nan\n", plain,
       "input line 2, column 'low': 'nan' is not a price; --missing skip leaves such bars out of "
       "the measurement"},
      {"date,high,low\n1,inf,1\n", plain,
       "input line 2, column 'high': 'inf' is not a price; --missing skip leaves such bars out of "
       "the measurement"},
      {"date,high,low\n2024-01-03,2,1\n2024-01-03,2,1\n2024-01-02,2,1\n", plain,
       "input: the time stamps decrease ('2024-01-03' on line 3, then '2024-01-02' on line 4), so "
       "the file is newest first: --newest-first measures it oldest first"},
      {"date,high,low\n20240102,2,1\n20240103,2,1\n",
       With([](ReadOptions& o) { o.newestFirst = true; }),
       "input: the time stamps increase ('20240102' on line 2, then '20240103' on line 3), so the "
       "file is oldest first: leave out --newest-first"},
      {"date,high,low\n2024-01-02,2,1\n2024-01-04,2,1\n2024-01-03,2,1\n", plain,
       "input: the time stamps are out of order: '2024-01-04' on line 3, then '2024-01-03' on line "
       "4: sort the rows by time, or --time-column none measures them in file order"},
      {"date,high,low\nx,2,1\n", With([](ReadOptions& o) { o.columns.time = "when"; }),
       "input: no column named 'when'; columns found: date, high, low; name the column with "
       "--time-column"},
      {"Date,sym,high,low\n2024-01-02,A,2,1\n",
       With([](ReadOptions& o) { o.columns.symbol = "date"; }),
       "input: the symbol column 'date' is the time column (name another with --by or "
       "--time-column)"},
      {"Date,Time,high,low\n2024-01-02,09:30,2,1\n",
       With([](ReadOptions& o) { o.columns.symbol = "TIME"; }),
       "input: the symbol column 'TIME' is the time column (name another with --by or "
       "--time-column)"},
      {"date,high,low\nx,2,1\n", With([](ReadOptions& o) { o.columns.time = "Low"; }),
       "input: the time column 'Low' is a price column (--time-column names the time column)"},
  };
  for (const Case& c : cases) {
    try {
      ReadPrices(c.text, "input", c.options);
      // ADD_FAILURE records the failure but lets the cases after it run.
      ADD_FAILURE() << "no error for: " << c.text;
    } catch (const DataError& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
  }
}

TEST(CsvReader, ColumnsAndDelimiterByOption) {
  // Columns named by option match the header in any case: "Ask" finds ASK and "bid" finds Bid.
  ReadOptions options;
  options.columns.high = "Ask";
  options.columns.low = "bid";
  options.delimiter = ';';
  const PriceTable t = ReadPrices("date;ASK;Bid\n2024-01-02;2.5;1\n", "input", options);
  EXPECT_EQ(t.high, std::vector<float>{2.5F});
  EXPECT_EQ(t.low, std::vector<float>{1.0F});
}

// Records read from a text given in two pieces, cut anywhere, are the
// records of the whole text, on the same lines, with the same errors.
// Each record `reader` reads, on its line, and the error that stops them.
void ReadAll(RecordReader& reader, std::string& out) {
  // Each record is written as "line:field|field|", and a thrown error ends the output with its
  // message.
  std::vector<std::string_view> fields;
  try {
    while (reader.Next(fields)) {
      // line() is the line the record began on, which can be behind the line count when a quoted
      // field runs over lines.
      out += std::to_string(reader.line()) + ":";
      for (const std::string_view f : fields) (out += std::string(f)) += '|';
      out += '\n';
    }
  } catch (const DataError& e) {
    out += std::string("error ") + e.what();
  }
}

TEST(RecordReader, PiecesReadAsTheWhole) {
  const std::string texts[] = {
      "a,b\n1,2\n",        "a,b\r\n1,\"x\r\ny\"\r\n\r\n2,\"q\"\"q\"\n3,4",
      "a;b\r\r1;2\r2;3\r", " \"a\" ,b\n\"1\n2\",3\n",
      "a,b\n\"open,1\n",   "a,b\n\"1\"junk,2\n",
  };
  for (const std::string& text : texts) {
    // The delimiter is detected from the whole text, so every cut reads with the same delimiter.
    const char delimiter = DetectDelimiter(text);
    std::string whole;
    RecordReader one(text, delimiter, "input");
    ReadAll(one, whole);
    for (std::size_t cut = 0; cut <= text.size(); ++cut) {
      std::string pieces;
      // false marks the piece as not the end of input, so a record running up to the cut is held
      // back rather than read.
      RecordReader reader(std::string_view(text).substr(0, cut), delimiter, "input", false);
      ReadAll(reader, pieces);
      // NeedsMore means a record was left unfinished; Consumed counts the bytes taken so far, so
      // the rest is given from there, true marking it as the last piece.
      if (reader.NeedsMore()) {
        const std::string rest = text.substr(reader.Consumed());
        reader.Continue(rest, true);
        ReadAll(reader, pieces);
      }
      // For every cut from 0 to the full length, the two pieces must read exactly as the whole.
      EXPECT_EQ(pieces, whole) << Quoted(text) << " cut at " << cut;
    }
  }
}

// Plain records are split at the bytes that end their fields, many bytes
// at a time; whatever the bytes, that reads what the byte-by-byte path
// reads: the same fields, lines and errors, and the same record held back
// when a piece ends inside it.
TEST(RecordReader, QuickPathReadsAsByteByByte) {
  // The records of `text` given in two pieces cut at `cut` (whole when the
  // cut is at its end).
  const auto records = [](const std::string& text, char delimiter, std::size_t cut,
                          bool byteByByte) {
    // The end flag is true only when the cut is at the end, so that case reads the text as one
    // whole.
    RecordReader reader(std::string_view(text).substr(0, cut), delimiter, "input",
                        cut == text.size());
    // ReadByteByByte turns off the quick path, giving the output the quick path must match.
    if (byteByByte) reader.ReadByteByByte();
    std::string out;
    ReadAll(reader, out);
    if (reader.NeedsMore()) {
      // The point where reading resumed goes into the output, so both paths must hold back the
      // same bytes.
      out += "more from " + std::to_string(reader.Consumed()) + "\n";
      reader.Continue(std::string_view(text).substr(reader.Consumed()), true);
      ReadAll(reader, out);
    }
    // nextLine is compared too, so the line count after the last record agrees.
    return out + "next line " + std::to_string(reader.nextLine());
  };
  std::vector<std::string> texts = {
      "a,b\n1,2\n",
      "  a , b ,\n,,\n , \n",
      "x\r\n\r\ny\r",
      "a;b\r\r1;2\r2;3\r",
      "1,2\n3, \"4\" \n5,6",
      "a,b\"c,d\n\"",
      "date,high,low\n2024-01-02 09:31,101.25,99.5\r\n2024-01-02 09:32,\"1\"\"2\",3\r\n",
      std::string(40, ' ') + "," + std::string(20, 'z') + "\r\n" + std::string(33, ',') + "\r",
  };
  // Random texts, quotes rare enough that many records are plain.
  std::mt19937 random(22);
  // The pool weights letters, digits, blanks and delimiters heavily and holds one quote, so quotes
  // are rare.
  const std::string bytes = "aaaa1111    ,,,;;\t\t\r\n\n\"";
  for (int i = 0; i < 2000; ++i) {
    // Texts of 0 to 79 bytes, each byte drawn from the pool.
    std::string text(random() % 80, ' ');
    for (char& c : text) c = bytes[random() % bytes.size()];
    texts.push_back(text);
  }
  for (const std::string& text : texts) {
    for (const char delimiter : {',', ';', '\t'}) {
      for (std::size_t cut = 0; cut <= text.size(); ++cut) {
        // ASSERT stops at the first difference, so a broken path gives one message, not one for
        // every text and cut.
        ASSERT_EQ(records(text, delimiter, cut, false), records(text, delimiter, cut, true))
            << Quoted(text) << " split by " << Quoted(std::string(1, delimiter)) << ", cut at "
            << cut;
      }
    }
  }
}

// UTF-16 decoded in two pieces, cut at any byte, gives the text of the
// whole: surrogate pairs, a lone surrogate and an odd last byte included.
TEST(Utf16Decoder, PiecesDecodeAsTheWhole) {
  // "a", U+00E9, U+20AC, U+1F600 (a pair), a lone high surrogate, "z", odd byte.
  const std::string le = "a\0\xE9\0\xAC\x20\x3D\xD8\x00\xDE\x3D\xD8z\0\x01"s;
  // The big-endian bytes swap each pair of the little-endian text; an odd last byte has no partner
  // and stays.
  for (const bool big : {false, true}) {
    std::string bytes = le;
    if (big) {
      for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) std::swap(bytes[i], bytes[i + 1]);
    }
    std::string whole;
    Utf16Decoder(big).Decode(bytes, true, whole);
    // The lone surrogate and the odd last byte each become a replacement character.
    EXPECT_EQ(whole, "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xEF\xBF\xBDz\xEF\xBF\xBD") << big;
    for (std::size_t cut = 0; cut <= bytes.size(); ++cut) {
      std::string pieces;
      Utf16Decoder decoder(big);
      // false means more follows, so half a code unit or a high surrogate at the cut must be kept
      // for the next call.
      decoder.Decode(bytes.substr(0, cut), false, pieces);
      decoder.Decode(bytes.substr(cut), true, pieces);
      EXPECT_EQ(pieces, whole) << "cut at " << cut;
    }
  }
}

// The rows of a long input, read on one thread or on several (stretches
// of plain text at once), and through a pipe-like input that gives a few
// bytes at a time: the same rows, lines and errors.
class Trickle : public TextInput {
 public:
  // Each Read gives at most 61 bytes by default, so the reads end at arbitrary points inside
  // records.
  explicit Trickle(std::string text, std::size_t bytes = 61)
      : text_(std::move(text)), bytes_(bytes) {}
  // Returns false only once all the text is given; otherwise it appends the least of `most`, the
  // bytes left and bytes_.
  bool Read(std::string& out, std::size_t most) override {
    if (at_ >= text_.size()) return false;
    const std::size_t n = std::min({most, text_.size() - at_, bytes_});
    out.append(text_, at_, n);
    at_ += n;
    return true;
  }

 private:
  std::string text_;
  std::size_t bytes_;
  std::size_t at_ = 0;
};

// Writes each row as line, time, symbol, high, low, a missing flag and the key's seconds, and ends
// at the first block error or thrown DataError with "error " and its message.
std::string RowsOf(std::unique_ptr<TextInput> input, const ReadOptions& options, bool follow,
                   unsigned jobs) {
  std::string out;
  try {
    BlockReader reader(std::move(input), "input", options, follow, jobs);
    RowBlock block;
    while (reader.Next(block)) {
      for (const RowPiece& piece : block.pieces) {
        for (const BarRow& row : piece.rows) {
          out += std::to_string(piece.line(row)) + " " + std::string(piece.time(row)) + " " +
                 std::string(piece.symbol(row)) + " " + std::to_string(row.high) + " " +
                 std::to_string(row.low) + (row.missing ? " missing" : "") +
                 (row.key ? " " + std::to_string(row.key->seconds) : "") + "\n";
        }
      }
      // A block's rows are written before its error, so the rows before a bad line stay in the
      // output.
      if (const RowError* error = block.error()) return out + "error " + error->message;
    }
  } catch (const DataError& e) {
    out += std::string("error ") + e.what();
  }
  return out;
}

TEST(BlockReaderThreads, PiecesReadTheSameRows) {
  struct Case {
    const char* name;
    std::string bad;  // a line put in near the end
    bool quoted;
    ReadOptions options;
    bool dayFirst = false;  // times as 01/01/2024 10:10:10, the column decided late
  };
  // Rows read by symbol, and empty prices skipped rather than refused.
  ReadOptions bySymbol;
  bySymbol.columns.symbol = "sym";
  bySymbol.missing = MissingPolicy::Skip;
  // The bad lines give a bad price, an empty symbol, a short row, an empty price under the default
  // options (so refused, not skipped) and a stamp that does not read.
  const Case cases[] = {
      {"plain", "", false, bySymbol},
      {"quoted", "", true, bySymbol},
      {"a bad price late", "2024-01-01 00:00,S1,x,1\n", false, bySymbol},
      {"an empty symbol", "2024-01-01 00:00,,1,1\n", false, bySymbol},
      {"a short row", "2024-01-01 00:00,1\n", true, bySymbol},
      {"a missing price raised", "2024-01-01 00:00,S1,,1\n", false, ReadOptions{}},
      {"day first", "", false, bySymbol, true},
      {"a stamp that does not read", "2024-13-45 00:00,S1,1,1\n", false, bySymbol, true},
  };
  for (const Case& c : cases) {
    // About 1.2 MB of rows, several stretches for the threads; blank lines,
    // CRLF and lone CRs among them.
    std::string text = "time,sym,high,low\n";
    for (int i = 0; i < 40000; ++i) {
      // Each clock field starts at 10, so it always has two digits.
      const std::string clock = std::to_string(10 + i / 3600 % 14) + ":" +
                                std::to_string(10 + i / 60 % 50) + ":" +
                                std::to_string(10 + i % 50);
      char date[16];
      // The month cycles through 1 to 12 every row and the day moves every 3000 rows, so day and
      // month could be either way until the day reaches 13 at row 36000 (1 + 36000 / 3000).
      std::snprintf(date, sizeof date, "%02d/%02d/2024", 1 + i / 3000 % 28, 1 + i % 12);
      const std::string time = (c.dayFirst ? std::string(date) : "2024-01-01") + " " + clock;
      const std::string symbol =
          c.quoted && i % 1000 == 0 ? "\"S,\"\"q\"\"\"" : "S" + std::to_string(i % 3);
      // Row 20 gives a high of 103.25 (100 + 20 % 17) and a low of 99; a CRLF with a blank line
      // follows rows where i % 5000 is 7, and a lone CR those where it is 9.
      text += time + "," + symbol + "," + std::to_string(100 + i % 17) + ".25,99" +
              (i % 5000 == 7   ? "\r\n\n"
               : i % 5000 == 9 ? "\r"
                               : "\n");
      // The bad line comes after row 39000, late in the text, where the threads have split it into
      // stretches.
      if (i == 39000) text += c.bad;
    }
    const std::string one = RowsOf(TextInput::FromText(text), c.options, false, 1);
    // Eight threads must give exactly what one thread gives.
    EXPECT_EQ(RowsOf(TextInput::FromText(text), c.options, false, 8), one) << c.name;
    // A followed input is not looked at ahead: its first date that could be
    // either way is refused.
    const std::string followed = RowsOf(std::make_unique<Trickle>(text), c.options, true, 1);
    if (c.dayFirst) {
      EXPECT_NE(followed.find("--date-order dmy or --date-order mdy"), std::string::npos) << c.name;
    } else {
      EXPECT_EQ(followed, one) << c.name;
    }
    // No output begins with an error, since rows come first, and one holds an error only when a
    // bad line was put in.
    EXPECT_EQ(one.rfind("error", 0) == std::string::npos, true) << c.name;
    EXPECT_EQ(one.find("error") != std::string::npos, !c.bad.empty()) << c.name;
  }
}

// A record longer than the most a line may hold is refused, naming its
// line, however the text arrives; one just shorter is read. Messages quote
// the start of a long field.
TEST(CsvReader, LongRecordsAreRefusedNamingTheirLine) {
  // The longest record a line may hold, the limit the message below names.
  const std::size_t most = RecordReader::MostBytes;
  const std::string tooLong =
      " longer than 4 MiB, the most a line may hold (is this a CSV file of "
      "price bars?)";
  // A quoted field of "ab" lines grows past the limit, so one record spans many lines inside its
  // quotes.
  std::string quotedLines = "\"";
  while (quotedLines.size() <= most) quotedLines += "ab\n";
  struct Case {
    const char* name;
    std::string text;
    std::string result;  // the rows, or the error
  };
  const Case cases[] = {
      {"header", "date,high,low," + std::string(most, 'x') + "\n1,2,1\n",
       "error input line 1:" + tooLong},
      {"row", "date,high,low\n1,2,1\n\n2," + std::string(most, '9') + ",1\n3,2,1\n",
       "2 1  2.000000 1.000000 1\nerror input line 4:" + tooLong},
      {"quoted lines", "date,high,low\n1,2,1\n" + quotedLines + "\",2,1\n",
       "2 1  2.000000 1.000000 1\nerror input line 3:" + tooLong},
      {"last, unended", "date,high,low\n1,2,1\n2,2," + std::string(most, '1'),
       "2 1  2.000000 1.000000 1\nerror input line 3:" + tooLong},
      {"just short enough", "note,high,low\n" + std::string(most - 4, '7') + ",2,1\n",
       "2   2.000000 1.000000\n"},
  };
  for (const Case& c : cases) {
    for (const bool follow : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (follow ? ", followed" : ""));
      // Compared without printing megabytes.
      const std::string rows = RowsOf(std::make_unique<Trickle>(c.text, 4096), {}, follow, 1);
      EXPECT_TRUE(rows == c.result) << rows.substr(0, 300);
      const std::string whole = RowsOf(TextInput::FromText(c.text), {}, follow, 4);
      EXPECT_TRUE(whole == rows) << whole.substr(0, 300);
    }
  }
  try {
    // A field of 100001 bytes is quoted by its first 60 bytes, "..." and its length.
    ReadPrices("date,high,low\n1," + std::string(100'000, '9') + "x,1\n", "input", {});
    ADD_FAILURE() << "no error";
  } catch (const DataError& e) {
    EXPECT_EQ(std::string(e.what()), "input line 2, column 'high': '" + std::string(60, '9') +
                                         "...' (100001 bytes) is not a number "
                                         "(--high-column names another column)");
  }
  try {
    // Long header names are cut the same way: the second is a 2-byte character and 58 y's, 60
    // bytes, the cut keeping the character whole.
    ReadPrices(
        "date,high,low," + std::string(100'000, 'x') + ",\xC3\xA9" + std::string(70, 'y') + "\n",
        "input", With([](ReadOptions& o) { o.columns.high = "bid"; }));
    ADD_FAILURE() << "no error";
  } catch (const DataError& e) {
    EXPECT_EQ(std::string(e.what()),
              "input: no column named 'bid'; columns found: date, high, low, '" +
                  std::string(60, 'x') + "...' (100000 bytes), '\xC3\xA9" + std::string(58, 'y') +
                  "...' (72 bytes); name the column with --high-column");
  }
}
}  // namespace
}  // namespace cycleperiod::cli

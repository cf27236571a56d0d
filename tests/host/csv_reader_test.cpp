// Reading price tables: delimiters, quotes, line ends, columns and errors.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "read/price_table.h"
#include "read/price_text.h"

namespace cycleperiod::cli {
namespace {

// Each call is checked against a float or an empty result: 16777217 is 2^24+1, halfway between the
// floats 16777216 and 16777218, so the even one is expected; leading sign and surrounding blanks
// are accepted.
TEST(ParsePrice, IsExactAndStrict) {
  EXPECT_EQ(ParsePrice("104.06"), 104.06F);
  EXPECT_EQ(ParsePrice(" +1e3 "), 1000.0F);
  EXPECT_EQ(ParsePrice("16777217"), 16777216.0F);  // rounded to nearest, ties to even
  EXPECT_EQ(ParsePrice("1e-40"), 1e-40F);          // subnormal, kept
  EXPECT_TRUE(std::isnan(*ParsePrice("nan")));
  EXPECT_EQ(ParsePrice("-inf"), -std::numeric_limits<float>::infinity());
  // Refused forms include blank text, trailing letters, hex, a doubled sign and a decimal comma;
  // the streamed text names which input failed.
  for (const char* bad : {"", " ", "abc", "1.2.3", "12a", "0x10", "++1", "1,5"}) {
    EXPECT_FALSE(ParsePrice(bad)) << "'" << bad << "'";
  }
  // The optional flag tells a too-large number apart from malformed text: 1e39 exceeds the largest
  // float, about 3.4e38, so parsing fails and the flag is set.
  bool outOfRange = false;
  EXPECT_FALSE(ParsePrice("1e39", &outOfRange));
  EXPECT_TRUE(outOfRange);
}

// One table to read, with the time column name expected (empty when no time column is taken) and
// the high, low and time texts expected per row.
struct TableCase {
  const char* name;
  const char* text;
  const char* timeName;
  std::vector<float> high, low;
  std::vector<std::string> dates;
};

// Makes gtest print only the case name instead of the whole struct.
void PrintTo(const TableCase& c, std::ostream* os) { *os << c.name; }

class Tables : public ::testing::TestWithParam<TableCase> {};

TEST_P(Tables, ReadAsWritten) {
  const TableCase& c = GetParam();
  const PriceTable t = ReadPrices(c.text, "input", ReadOptions{});
  EXPECT_EQ(t.timeName, c.timeName);
  EXPECT_EQ(t.high, c.high);
  EXPECT_EQ(t.low, c.low);
  // Bounded by the expected dates, so cases without a time column compare no times.
  for (std::size_t i = 0; i < c.dates.size(); ++i) EXPECT_EQ(t.time(i), c.dates[i]);
}

// Cases cover header names in any case, a skipped blank line, a last line without a newline,
// doubled quotes inside a quoted field and a leading byte-order mark; a time column is taken only
// when it comes first. The lambda names each test after its case.
INSTANTIATE_TEST_SUITE_P(
    CsvReader, Tables,
    ::testing::Values(
        TableCase{"Comma",
                  "Date,Open,High,Low\n2024-01-02,1,3,2\n2024-01-03,1,5,4\n",
                  "Date",
                  {3, 5},
                  {2, 4},
                  {"2024-01-02", "2024-01-03"}},
        TableCase{"SemicolonCrlf", "time;HIGH;low\r\n1;3.5;2\r\n", "time", {3.5}, {2}, {"1"}},
        TableCase{"Tab",
                  "timestamp\thigh\tlow\nt1\t3\t2\n\nt2\t5\t4",
                  "timestamp",
                  {3, 5},
                  {2, 4},
                  {"t1", "t2"}},
        TableCase{"Quoted",
                  "\"date\",\"high\",\"low\"\n\"Jan 2, \"\"24\",\"3\",2\n",
                  "date",
                  {3},
                  {2},
                  {"Jan 2, \"24"}},
        TableCase{"NoDate", "\xEF\xBB\xBFhigh,low,close\n3,2,2.5\n", "", {3}, {2}, {}},
        TableCase{"DateNotFirst", "high,low,date\n3,2,x\n", "", {3}, {2}, {}}),
    [](const ::testing::TestParamInfo<TableCase>& param) { return std::string(param.param.name); });

TEST(CsvReader, SemicolonTableWithDecimalCommaIsRefusedClearly) {
  // "3,5" in a semicolon table is not a number here, and says so.
  try {
    ReadPrices("time;HIGH;low\r\n1;3,5;2\r\n", "input", ReadOptions{});
    FAIL() << "no error";
  } catch (const DataError& e) {
    EXPECT_STREQ(e.what(), "input line 2, column 'HIGH': '3,5' is not a number");
  }
}

TEST(CsvReader, ErrorsNameWhatIsWrong) {
  struct Case {
    const char* text;
    const char* message;
  };
  const Case cases[] = {
      {"", "input: the input is empty"},
      {"date,high,low\n", "input: no price bars after the header row"},
      {"date,open,close\n1,2,3\n",
       "input: no column named 'high'; columns found: date, open, close"},
      {"date,high,low\n1,2,1\n2,x,1\n", "input line 3, column 'high': 'x' is not a number"},
      {"date,high,low\n1,2,1\n\n2,3\n", "input line 4: 2 fields where the header has 3"},
      {"date,high,low\n1,1e39,1\n",
       "input line 2, column 'high': '1e39' is outside the single-precision range"},
      {"date,high,low\n\"1,2,1\n", "input line 2, column 'date': a quoted field is not closed"},
  };
  for (const Case& c : cases) {
    try {
      ReadPrices(c.text, "input", ReadOptions{});
      ADD_FAILURE() << "no error for: " << c.text;
    } catch (const DataError& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
  }
}

// Options replace the column names and the delimiter; names still match regardless of case, as
// "Ask" finds "ASK".
TEST(CsvReader, ColumnsAndDelimiterByOption) {
  ReadOptions options;
  options.highColumn = "Ask";
  options.lowColumn = "bid";
  options.delimiter = ';';
  const PriceTable t = ReadPrices("date;ASK;Bid\nd;2.5;1\n", "input", options);
  EXPECT_EQ(t.high, std::vector<float>{2.5F});
  EXPECT_EQ(t.low, std::vector<float>{1.0F});
}

}  // namespace
}  // namespace cycleperiod::cli

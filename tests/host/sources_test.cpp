// Files as real sources write them, fed to the built program: column names
// in the forms and languages of terminals, exchanges and finance sites,
// files without a header line, prices with currency signs and thousands
// separators, the input's columns kept in the output, and the refusals
// that name the line and the option. The fixtures are made here, in each
// source's form; the values are compared with those of a plain file of the
// same bars.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "cli_fixture.h"
#include "read/columns.h"
#include "read/price_text.h"

namespace cycleperiod::cli {
namespace {

// Bar i of a cycle with a trend, a minute apart from 10:00.
struct Bar {
  std::string date, time;
  std::string open, high, low, close, volume;
};

std::string Price(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", value);
  return text;
}

std::vector<Bar> Bars(int count) {
  std::vector<Bar> bars;
  for (int i = 0; i < count; ++i) {
    const double median = 1000 + 30 * std::sin(i * 0.45) + 0.5 * i;
    char time[8];
    std::snprintf(time, sizeof time, "%02d:%02d", 10 + i / 60, i % 60);
    bars.push_back({"2023-06-30", time, Price(median - 0.3), Price(median + 2 + std::cos(i * 1.3)),
                    Price(median - 2), Price(median + 0.4), std::to_string(1000 + 7 * i)});
  }
  return bars;
}

std::string WithComma(std::string text) {
  for (char& c : text) c = c == '.' ? ',' : c;
  return text;
}

// The fields of a bar by a pattern of letters: D date, T time of day, S a
// whole stamp, O H L C prices, V volume; `comma`: decimal commas.
std::vector<std::string> Fields(const Bar& bar, const std::string& pattern, bool comma) {
  std::vector<std::string> fields;
  const auto price = [comma](const std::string& p) { return comma ? WithComma(p) : p; };
  for (const char c : pattern) {
    switch (c) {
      case 'D':
        fields.push_back(bar.date);
        break;
      case 'T':
        fields.push_back(bar.time);
        break;
      case 'S':
        fields.push_back(bar.date + " " + bar.time);
        break;
      case 'O':
        fields.push_back(price(bar.open));
        break;
      case 'H':
        fields.push_back(price(bar.high));
        break;
      case 'L':
        fields.push_back(price(bar.low));
        break;
      case 'C':
        fields.push_back(price(bar.close));
        break;
      default:
        fields.push_back(bar.volume);
        break;
    }
  }
  return fields;
}

std::string Joined(const std::vector<std::string>& fields, char delimiter) {
  std::string line;
  for (const std::string& f : fields) line += (line.empty() ? "" : std::string(1, delimiter)) + f;
  return line;
}

// A file of `bars` under `header` (empty: none), one row per bar.
std::string FileOf(const std::string& header, const std::string& pattern, char delimiter,
                   bool comma, const std::vector<Bar>& bars) {
  std::string text = header.empty() ? "" : header + "\n";
  for (const Bar& bar : bars) text += Joined(Fields(bar, pattern, comma), delimiter) + "\n";
  return text;
}

// The lines of a text.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = text.find('\n', at);
    lines.push_back(text.substr(at, end - at));
    at = end == std::string::npos ? text.size() : end + 1;
  }
  return lines;
}

// The last field of each line but the header.
std::vector<std::string> LastColumn(const std::string& csv) {
  std::vector<std::string> last;
  const std::vector<std::string> lines = Lines(csv);
  for (std::size_t i = 1; i < lines.size(); ++i)
    last.push_back(lines[i].substr(lines[i].rfind(',') + 1));
  return last;
}

// The smoothed period of the plain file of the same bars.
std::vector<std::string> Reference(const Cli& cli, const std::vector<Bar>& bars,
                                   const std::string& options = "") {
  cli.Write("plain.csv", FileOf("time,high,low", "SHL", ',', false, bars));
  const Outcome plain = cli.Run(options + " plain.csv");
  EXPECT_EQ(plain.status, 0) << plain.err;
  return LastColumn(plain.out);
}

// Column names as terminals, exchanges, data vendors and finance sites in
// several languages write them: found without options, the values those
// of the plain file.
TEST_F(Cli, ColumnNamesAsSourcesWriteThem) {
  struct Case {
    const char* source;
    std::string header;
    const char* pattern;
    char delimiter;
    bool comma;
    const char* outputHeader;
  };
  const Case cases[] = {
      {"terminal", "<DATE>\t<TIME>\t<OPEN>\t<HIGH>\t<LOW>\t<CLOSE>\t<TICKVOL>", "DTOHLCV", '\t',
       false, "<DATE> <TIME>,high,low,smooth-period"},
      {"German",
       "Datum;Zeit;Er\xC3\xB6"
       "ffnung;Hoch;Tief;Schluss",
       "DTOHLC", ';', true, "Datum Zeit,high,low,smooth-period"},
      {"German bank", "Datum;Uhrzeit;Hoch;Tief", "DTHL", ';', true,
       "Datum Uhrzeit,high,low,smooth-period"},
      {"Spanish", "Fecha;Apertura;M\xC3\xA1ximo;M\xC3\xADnimo;Cierre", "SOHLC", ';', true,
       "Fecha,high,low,smooth-period"},
      {"Spanish, decomposed accents", "Fecha;Hora;Ma\xCC\x81ximo;Mi\xCC\x81nimo", "DTHL", ';', true,
       "Fecha Hora,high,low,smooth-period"},
      {"French", "Date;Heure;Ouverture;Plus haut;Plus bas;Cl\xC3\xB4ture", "DTOHLC", ';', true,
       "Date Heure,high,low,smooth-period"},
      {"Italian", "Data;Ora;Apertura;Massimo;Minimo;Chiusura", "DTOHLC", ';', true,
       "Data Ora,high,low,smooth-period"},
      {"Portuguese", "Data;Hora;Abertura;M\xC3\xA1xima;M\xC3\xADnima;Fechamento", "DTOHLC", ';',
       true, "Data Hora,high,low,smooth-period"},
      {"Dutch", "Datum;Tijd;Open;Hoog;Laag;Slot", "DTOHLC", ';', true,
       "Datum Tijd,high,low,smooth-period"},
      {"Polish",
       "Data;Czas;Otwarcie;Najwy\xC5\xBCszy;Najni\xC5\xBCszy;Zamkni\xC4\x99"
       "cie",
       "DTOHLC", ';', true, "Data Czas,high,low,smooth-period"},
      {"Windows-1252", "Fecha;Apertura;M\xE1ximo;M\xEDnimo", "SOHL", ';', true,
       "Fecha,high,low,smooth-period"},
      {"quoted, spaced", "\"Date\",\"HIGH \",\" Low\"", "SHL", ',', false,
       "Date,high,low,smooth-period"},
      {"exchange", "open_time,open,high,low,close,volume,close_time", "SOHLCVS", ',', false,
       "open_time,high,low,smooth-period"},
      {"close time first", "close_time,open_time,hi,lo", "SSHL", ',', false,
       "open_time,high,low,smooth-period"},
      {"gmt time", "Gmt time,Open,High,Low,Close,Volume", "SOHLCV", ',', false,
       "Gmt time,high,low,smooth-period"},
      {"time of day first", "Zeit,Datum,Hoch,Tief", "TDHL", ',', false,
       "Datum Zeit,high,low,smooth-period"},
      {"a date and a whole stamp", "Date,Timestamp,High,Low", "DSHL", ',', false,
       "Timestamp,high,low,smooth-period"},
      {"max and min", "timestamp,max,min", "SHL", ',', false, "timestamp,high,low,smooth-period"},
  };
  const std::vector<Bar> bars = Bars(40);
  const std::vector<std::string> expected = Reference(*this, bars);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    Write("in.csv", FileOf(c.header, c.pattern, c.delimiter, c.comma, bars));
    const Outcome o = Run("in.csv");
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.err, "");
    EXPECT_EQ(Lines(o.out)[0], c.outputHeader);
    EXPECT_EQ(LastColumn(o.out), expected);
  }
  // A Windows-1252 file is read as such throughout: its symbols and kept
  // fields are written as UTF-8.
  Write("in.csv", "Soci\xE9t\xE9;Fecha;M\xE1ximo;M\xEDnimo\nN\xEEmes;2023-06-30;2,5;1,5\n");
  const Outcome latin = Run("--by Soci\xC3\xA9t\xC3\xA9 --keep-columns in.csv");
  EXPECT_EQ(latin.out,
            "Soci\xC3\xA9t\xC3\xA9,Fecha,M\xC3\xA1ximo,M\xC3\xADnimo,smooth-period\n"
            "N\xC3\xAEmes,2023-06-30,\"2,5\",\"1,5\",\n");

  // Kept, a Windows-1252 header is written as UTF-8.
  Write("in.csv", FileOf("Fecha;Apertura;M\xE1ximo;M\xEDnimo", "SOHL", ';', true, bars));
  const Outcome kept = Run("--keep-columns in.csv");
  EXPECT_EQ(Lines(kept.out)[0], "Fecha,Apertura,M\xC3\xA1ximo,M\xC3\xADnimo,smooth-period");
  // Under a header of ASCII alone, the rows say Windows-1252 (its euro sign
  // is the byte 0x80); a UTF-8 file of the same rows reads the same.
  for (const char* euro : {"\x80", "\xE2\x82\xAC"}) {
    const std::string e = euro;
    Write("in.csv", "Symbol;Date;High;Low\nSoci" + std::string(e == "\x80" ? "\xE9" : "\xC3\xA9") +
                        "t;2023-06-30;" + e + "1.803,10;" + e + "1.790\n");
    const Outcome rows = Run("--by symbol in.csv");
    EXPECT_EQ(rows.status, 0) << rows.err;
    EXPECT_EQ(rows.out,
              "Date,Symbol,high,low,smooth-period\n2023-06-30,Soci\xC3\xA9t,1803.1,1790,\n");
  }

  // Keys, as both the host and Python compare names.
  EXPECT_EQ(ColumnKey("<DATE>"), "date");
  EXPECT_EQ(ColumnKey("\"M\xC3\x81XIMO\" "), "maximo");
  EXPECT_EQ(ColumnKey("Najni\xC5\xBCszy"), "najnizszy");
  EXPECT_EQ(ColumnKey("Plus bas"), "plusbas");
  EXPECT_EQ(ColumnKey("\xD0\x94\xD0\xB0\xD1\x82\xD0\xB0"), "\xD0\x94\xD0\xB0\xD1\x82\xD0\xB0");
}

// Errors about a column name the option that fixes it.
TEST_F(Cli, ColumnErrorsNameTheOption) {
  const std::vector<Bar> bars = Bars(10);
  struct Case {
    std::string text, args, err;
  };
  const Case cases[] = {
      {FileOf("date,open,close", "DOC", ',', false, bars), "",
       "cycleperiod: in.csv: no column named 'high' or the like; columns found: date, open, close; "
       "name the column with --high-column\n"},
      {FileOf("date,high,close", "DHC", ',', false, bars), "",
       "cycleperiod: in.csv: no column named 'low' or the like; columns found: date, high, close; "
       "name the column with --low-column\n"},
      {FileOf("date,high,low", "DHL", ',', false, bars), "--time-column when",
       "cycleperiod: in.csv: no column named 'when'; columns found: date, high, low; name the "
       "column with --time-column\n"},
      {FileOf("date,high,low", "DHL", ',', false, bars), "--by ticker",
       "cycleperiod: in.csv: no column named 'ticker'; columns found: date, high, low; name the "
       "column with --by\n"},
      {FileOf("date,high,max,low", "DHHL", ',', false, bars), "--high-column max --low-column MAX",
       "cycleperiod: --high-column and --low-column name the same column 'max' (see --help)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    Write("in.csv", c.text);
    const Outcome o = Run(c.args + " in.csv -o out.csv");
    EXPECT_NE(o.status, 0);
    EXPECT_EQ(o.err, c.err);
    EXPECT_EQ(Files(), std::vector<std::string>{"in.csv"});
  }
}

// A terminal's history file and an exchange's candle file have no header
// line: refused naming --columns, then read with the names it gives, which
// the other options take.
TEST_F(Cli, FilesWithoutAHeaderLineNeedTheirColumnsNamed) {
  const std::vector<Bar> bars = Bars(30);
  const std::vector<std::string> expected = Reference(*this, bars);
  Write("history.csv", FileOf("", "DTOHLCV", ',', false, bars));
  const Outcome refused = Run("history.csv -o out.csv");
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(
      refused.err,
      "cycleperiod: history.csv line 1: '2023-06-30, 10:00, 999.70, 1003.00, 998.00, 1000.40, "
      "1000' holds numbers and stamps, no column names: for a file without a header line, "
      "name its 7 columns in order with --columns NAME,NAME,... (for instance --columns "
      "date,time,open,high,low,close,volume)\n");
  EXPECT_EQ(Files(), (std::vector<std::string>{"history.csv", "plain.csv"}));

  const Outcome named = Run("--columns date,time,open,high,low,close,volume history.csv");
  ASSERT_EQ(named.status, 0) << named.err;
  EXPECT_EQ(Lines(named.out)[0], "date time,high,low,smooth-period");
  EXPECT_EQ(LastColumn(named.out), expected);  // the first line is the first bar

  Write("candles.csv", FileOf("", "SOHLCV", ',', false, bars));
  const Outcome own =
      Run("--columns t,o,h,l,c,v --high-column h --low-column l --time-column t --keep-columns "
          "candles.csv");
  ASSERT_EQ(own.status, 0) << own.err;
  const std::vector<std::string> lines = Lines(own.out);
  EXPECT_EQ(lines[0], "t,o,h,l,c,v,smooth-period");
  EXPECT_EQ(lines[1], "2023-06-30 10:00,999.70,1003.00,998.00,1000.40,1000,");
  EXPECT_EQ(LastColumn(own.out), expected);

  // Month names are stamps too; a first line with a name is a header.
  Write("months.csv", "30 Jun 2023,1.5,1\n");
  EXPECT_NE(Run("months.csv").err.find("--columns"), std::string::npos);
  Write("named.csv", "30 Jun 2023,1.5,price\n");
  EXPECT_EQ(Run("named.csv").err.find("--columns"), std::string::npos);
  // A symbol or two beside the numbers, as terminals write them, is a row.
  Write("ticker.csv", "EURUSD,20230630,093000,1.07,1.08,1.06,1.07,220\n");
  EXPECT_EQ(Run("ticker.csv").err,
            "cycleperiod: ticker.csv line 1: 'EURUSD, 20230630, 093000, 1.07, 1.08, 1.06, 1.07, "
            "220' holds numbers and stamps, no column names: for a file without a header line, "
            "name its 8 columns in order with --columns NAME,NAME,... (for instance --columns "
            "date,time,open,high,low,close,volume)\n");
  Write("stooq.csv", "AAPL.US,D,20230630,000000,193.78,194.48,191.26,193.97,85213216,0\n");
  EXPECT_NE(Run("stooq.csv").err.find("--columns"), std::string::npos);

  Write("headed.csv", FileOf("date,time,open,high,low,close,volume", "DTOHLCV", ',', false, bars));
  EXPECT_EQ(Run("--columns date,time,open,high,low,close,volume headed.csv").err,
            "cycleperiod: headed.csv line 1, column 'high': 'high' is not a number: with --columns "
            "the first line is a row (leave --columns out for a file with a header line)\n");

  const Outcome few = Run("--columns date,high,low history.csv");
  EXPECT_EQ(few.status, 1);
  EXPECT_EQ(few.err, "cycleperiod: history.csv line 1: 7 fields where --columns names 3\n");
  const Outcome twice = Run("--columns date,high,HIGH history.csv");
  EXPECT_EQ(twice.status, 2);
  EXPECT_EQ(twice.err, "cycleperiod: --columns names 'HIGH' twice (see --help)\n");
}

TEST(PriceText, CurrencySignsAndThousandsSeparators) {
  struct Case {
    const char* text;
    DecimalMark mark;
    float value;
  };
  const Case read[] = {
      {"$185.64", DecimalMark::Dot, 185.64F},
      {"-$5", DecimalMark::Dot, -5.0F},
      {"$-5", DecimalMark::Dot, -5.0F},
      {"\xE2\x82\xAC 12.5", DecimalMark::Dot, 12.5F},
      {"\xC2\xA3"
       "1,803.10",
       DecimalMark::Dot, 1803.1F},
      {"\xC2\xA5"
       "1,000",
       DecimalMark::Dot, 1000.0F},
      {"12,345,678.5", DecimalMark::Dot, 12345678.5F},
      {"1.803,10", DecimalMark::Comma, 1803.1F},
      {"1.803", DecimalMark::Comma, 1803.0F},
      {"\xE2\x82\xAC"
       "12.345.678,5",
       DecimalMark::Comma, 12345678.5F},
      // European exports: the sign after the number, spaces between thousands.
      {"1.803,10 \xE2\x82\xAC", DecimalMark::Comma, 1803.1F},
      {"-5\xC2\xA0\xE2\x82\xAC", DecimalMark::Comma, -5.0F},
      {"1 803,10", DecimalMark::Comma, 1803.1F},
      {"12\xC2\xA0"
       "345\xC2\xA0"
       "678,5",
       DecimalMark::Comma, 12345678.5F},
      {"1\xE2\x80\xAF"
       "803,10\xE2\x80\xAF\xE2\x82\xAC",
       DecimalMark::Comma, 1803.1F},
      {"1 803.10 $", DecimalMark::Dot, 1803.1F},
  };
  for (const Case& c : read) EXPECT_EQ(ParsePrice(c.text, nullptr, c.mark), c.value) << c.text;
  const Case refused[] = {
      {"$$5", DecimalMark::Dot, 0},        {"1,80", DecimalMark::Dot, 0},
      {"1,8034", DecimalMark::Dot, 0},     {"12,34,567", DecimalMark::Dot, 0},
      {"$+-5", DecimalMark::Dot, 0},       {"-$-5", DecimalMark::Dot, 0},
      {",803", DecimalMark::Dot, 0},       {"1234,567", DecimalMark::Dot, 0},
      {"1.80,5", DecimalMark::Comma, 0},   {"1.803.1", DecimalMark::Comma, 0},
      {"1,803.10", DecimalMark::Comma, 0}, {"$", DecimalMark::Dot, 0},
      {"$5 $", DecimalMark::Dot, 0},       {"5 $ $", DecimalMark::Dot, 0},
      {"1 80,5", DecimalMark::Comma, 0},   {"1 803.456,5", DecimalMark::Comma, 0},
      {"1  803,5", DecimalMark::Comma, 0}, {"1 803,1 5", DecimalMark::Comma, 0},
      {"1 8034", DecimalMark::Comma, 0},   {"1\xC2\xA0 803", DecimalMark::Comma, 0},
  };
  for (const Case& c : refused) EXPECT_FALSE(ParsePrice(c.text, nullptr, c.mark)) << c.text;
}

// Prices as finance sites and European exports write them read as the
// plain file's; a price whose separators say nothing sure is refused,
// naming its line and the option.
TEST_F(Cli, PricesAsSourcesWriteThem) {
  std::vector<Bar> bars = Bars(30);
  const std::vector<std::string> expected = Reference(*this, bars);
  const auto thousands = [](const std::string& p, char group, char point) {
    std::string whole = p.substr(0, p.find('.')), fraction = p.substr(p.find('.') + 1);
    if (whole.size() <= 3) return whole + point + fraction;
    return whole.substr(0, whole.size() - 3) + group + whole.substr(whole.size() - 3) + point +
           fraction;
  };
  std::string site = "Date,Close/Last,Volume,Open,High,Low\n";
  std::string european = "Datum;Hoch;Tief\n";
  std::string quoted = "date,high,low\n";
  for (const Bar& b : bars) {
    site += b.date + " " + b.time + ",$" + b.close + "," + b.volume + ",$" + b.open + ",$" +
            b.high + ",$" + b.low + "\n";
    european += b.date + " " + b.time + ";" + thousands(b.high, '.', ',') + ";" +
                thousands(b.low, '.', ',') + "\n";
    quoted += b.date + " " + b.time + ",\"" + thousands(b.high, ',', '.') + "\",\"" +
              thousands(b.low, ',', '.') + "\"\n";
  }
  for (const std::string& text : {site, european, quoted}) {
    SCOPED_TRACE(text.substr(0, 80));
    Write("in.csv", text);
    const Outcome o = Run("in.csv");
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(LastColumn(o.out), expected);
  }

  struct Case {
    std::string text, err;
  };
  const Case refused[] = {
      {"date,high,low\n1,2,1\n2,\"1,80\",1\n",
       "cycleperiod: in.csv line 3, column 'high': '1,80' is not a number: the decimal mark is a "
       "dot, and commas separate thousands only in groups of three (1,803.10); --decimal-comma "
       "reads a comma as the decimal mark and dots between thousands\n"},
      {"date;high;low\n1;1.5;1\n2;1.234.567;1\n",
       "cycleperiod: in.csv line 3, column 'high': '1.234.567' is not a number: the decimal mark "
       "is a dot, and commas separate thousands only in groups of three (1,803.10); "
       "--decimal-comma reads a comma as the decimal mark and dots between thousands\n"},
      {"date;high;low\n1;1.803,5;1\n2;1.80;1\n",
       "cycleperiod: in.csv line 3, column 'high': '1.80' is not a number: the decimal mark is a "
       "comma (--decimal-comma, or found in the file), and dots separate thousands only in groups "
       "of three (1.803,10)\n"},
      {"date,high,low\n1,2,1\n2,abc,1\n",
       "cycleperiod: in.csv line 3, column 'high': 'abc' is not a number (--high-column names "
       "another column)\n"},
  };
  for (const Case& c : refused) {
    Write("in.csv", c.text);
    const Outcome o = Run("in.csv -o out.csv");
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.err, c.err);
    EXPECT_EQ(Files(), (std::vector<std::string>{"in.csv", "plain.csv"}));
  }
}

// Prices of every size written with thousands separators and currency
// signs, in each source's form, read as the plain numbers: the high and low
// written back are the plain file's, row by row.
TEST_F(Cli, GroupedPricesOfEverySizeReadAsPlainOnes) {
  std::mt19937 random(30);
  std::string plain = "date,high,low\n", site = "date,high,low\n", euro = "date;high;low\n";
  const auto grouped = [](const std::string& number, char group, char point) {
    const std::size_t dot = number.find('.');
    const std::string whole = number.substr(0, dot);
    std::string out;
    for (std::size_t i = 0; i < whole.size(); ++i) {
      if (i > 0 && (whole.size() - i) % 3 == 0) out += group;
      out += whole[i];
    }
    return dot == std::string::npos ? out : out + point + number.substr(dot + 1);
  };
  for (int row = 0; row < 400; ++row) {
    const double magnitude = std::pow(10.0, std::uniform_real_distribution<double>(-1, 7)(random));
    const int places = std::uniform_int_distribution<int>(0, 4)(random);
    char high[48], low[48];
    std::snprintf(high, sizeof high, "%.*f", places, magnitude * 1.01);
    std::snprintf(low, sizeof low, "%.*f", places, magnitude);
    const std::string date = "2023-06-30 " + std::to_string(10 + row / 60) + ":" +
                             (row % 60 < 10 ? "0" : "") + std::to_string(row % 60);
    plain += date + "," + high + "," + low + "\n";
    site += date + ",\"$" + grouped(high, ',', '.') + "\",\"$" + grouped(low, ',', '.') + "\"\n";
    euro += date + ";\xE2\x82\xAC" + grouped(high, '.', ',') + ";" + grouped(low, '.', ',') + "\n";
  }
  Write("plain.csv", plain);
  const Outcome expected = Run("plain.csv");
  ASSERT_EQ(expected.status, 0) << expected.err;
  for (const auto& [name, text, args] :
       {std::tuple{"site.csv", site, ""}, std::tuple{"euro.csv", euro, "--decimal-comma "}}) {
    Write(name, text);
    const Outcome o = Run(std::string(args) + name);
    ASSERT_EQ(o.status, 0) << name << ": " << o.err;
    EXPECT_EQ(o.out, expected.out) << name;
  }
}

// The CSV of the input's fields as they came and the series after them.
std::string KeptCsv(const std::vector<std::vector<std::string>>& rows,
                    const std::vector<std::string>& series) {
  std::string csv;
  for (std::size_t r = 0; r < rows.size(); ++r) {
    std::string line;
    for (const std::string& field : rows[r]) {
      std::string out = field;
      if (field.find_first_of(",\"") != std::string::npos) {
        out = "\"";
        for (const char c : field) out += c == '"' ? std::string("\"\"") : std::string(1, c);
        out += "\"";
      }
      line += (line.empty() ? "" : ",") + out;
    }
    csv += line + "," + (r == 0 ? std::string("smooth-period") : series[r - 1]) + "\n";
  }
  return csv;
}

// --keep-columns writes every column of the input as it came, quoted where
// needed, then the series: alone, by symbol, newest first, in a window,
// into --out-dir and followed.
TEST_F(Cli, KeepColumnsWritesTheInputAsItCame) {
  const std::vector<Bar> bars = Bars(30);
  const std::vector<std::string> expected = Reference(*this, bars);
  // A semicolon file with decimal commas and a note that needs quotes.
  std::vector<std::vector<std::string>> rows = {{"Date", "Open", "High", "Low", "Note"}};
  for (std::size_t i = 0; i < bars.size(); ++i) {
    rows.push_back({bars[i].date + " " + bars[i].time, WithComma(bars[i].open),
                    WithComma(bars[i].high), WithComma(bars[i].low),
                    i % 7 == 3 ? "say \"hi\", then go" : "n/a"});
  }
  std::string text;
  for (const auto& row : rows) {
    std::string line;
    for (const std::string& f : row) {
      const bool quote = f.find('"') != std::string::npos;
      std::string field = f;
      if (quote) {
        field = "\"";
        for (const char c : f) field += c == '"' ? std::string("\"\"") : std::string(1, c);
        field += "\"";
      }
      line += (line.empty() ? "" : ";") + field;
    }
    text += line + "\r\n";
  }
  Write("in.csv", text);
  const std::string whole = KeptCsv(rows, expected);
  Outcome o = Run("--keep-columns in.csv");
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.out, whole);

  // A window: the rows of the whole run.
  o = Run("--keep-columns --last 5 in.csv");
  ASSERT_EQ(o.status, 0) << o.err;
  const std::vector<std::string> all = Lines(whole);
  std::string last = all[0] + "\n";
  for (std::size_t i = all.size() - 5; i < all.size(); ++i) last += all[i] + "\n";
  EXPECT_EQ(o.out, last);
  o = Run("--keep-columns --from '2023-06-30 10:25' in.csv");
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.out, last);

  // Newest first: the file's order, the values of the oldest-first file.
  std::string reversed = Lines(text)[0] + "\n";
  for (std::size_t i = rows.size() - 1; i >= 1; --i) reversed += Lines(text)[i] + "\n";
  Write("newest.csv", reversed);
  o = Run("--keep-columns --newest-first newest.csv");
  ASSERT_EQ(o.status, 0) << o.err;
  std::string newest = all[0] + "\n";
  for (std::size_t i = all.size() - 1; i >= 1; --i) newest += all[i] + "\n";
  EXPECT_EQ(o.out, newest);

  // --out-dir, and followed through a pipe: the same bytes.
  ASSERT_EQ(Shell("mkdir -p in && cp in.csv in/a.csv && \"$CLI\" --keep-columns --out-dir out "
                  "in/a.csv && cat in.csv | \"$CLI\" --keep-columns --follow - -o followed.csv"),
            0)
      << Slurp("stderr.txt");
  EXPECT_EQ(Slurp("out/a.csv"), whole);
  EXPECT_EQ(Slurp("followed.csv"), whole);

  // By symbol: each row keeps its fields; the values are each symbol's.
  std::string table = "Symbol,Date,High,Low,Volume\n";
  std::string expectedTable = table.substr(0, table.size() - 1) + ",smooth-period\n";
  for (std::size_t i = 0; i < bars.size(); ++i) {
    for (const char* symbol : {"AAA", "BBB"}) {
      const std::string fields = std::string(symbol) + "," + bars[i].date + " " + bars[i].time +
                                 "," + bars[i].high + "," + bars[i].low + "," + bars[i].volume;
      table += fields + "\n";
      expectedTable += fields + "," + expected[i] + "\n";
    }
  }
  Write("long.csv", table);
  o = Run("--keep-columns --by symbol long.csv");
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.out, expectedTable);
}

// An input column named like a series written after it is refused: the
// output would have two columns of one name.
TEST_F(Cli, KeepColumnsRefusesAColumnNamedLikeASeries) {
  Write("in.csv", FileOf("date,high,low,SNR", "SHLV", ',', false, Bars(10)));
  const Outcome o = Run("--keep-columns --output smooth-period,snr in.csv -o out.csv");
  EXPECT_EQ(o.status, 2);
  EXPECT_EQ(o.err,
            "cycleperiod: in.csv: column 4, 'SNR', is named like the series 'snr' that "
            "--keep-columns writes after it; rename the column, or leave the series out of "
            "--output (see --help)\n");
  EXPECT_EQ(Files(), std::vector<std::string>{"in.csv"});
  EXPECT_EQ(Run("--keep-columns --output smooth-period in.csv -o out.csv").status, 0);
  Write("in.csv", FileOf("date,high,low,smooth_period", "SHLV", ',', false, Bars(10)));
  EXPECT_EQ(Run("--keep-columns --follow in.csv -o follow.csv < /dev/null").status, 2);
}

// Standard input redirected from the output file would be replaced by what
// is read from it.
TEST_F(Cli, StandardInputThatIsAnOutputIsRefused) {
  const std::string text = FileOf("date,high,low", "SHL", ',', false, Bars(10));
  Write("v.csv", text);
  ASSERT_EQ(Shell("ln -s v.csv link.csv; \"$CLI\" -o v.csv < v.csv; echo $? > a.txt; "
                  "\"$CLI\" -o /dev/null --plot link.csv < v.csv; echo $? > b.txt"),
            0);
  EXPECT_EQ(Slurp("a.txt"), "2\n");
  EXPECT_EQ(Slurp("b.txt"), "2\n");
  EXPECT_EQ(Slurp("stderr.txt"),
            "cycleperiod: 'v.csv' is standard input; it would be overwritten (see --help)\n"
            "cycleperiod: 'link.csv' is standard input; it would be overwritten (see --help)\n");
  EXPECT_EQ(Slurp("v.csv"), text);
}

// A file too short for a first value says so in one line, and exits 0.
TEST_F(Cli, ShortFilesSayNoBarHasAValue) {
  Write("short.csv", FileOf("date,high,low", "SHL", ',', false, Bars(5)));
  Outcome o = Run("short.csv -o out.csv");
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.err,
            "cycleperiod: short.csv: no bar has a value yet: the first value needs 8 bars, and "
            "the file has 5\n");
  o = Run("short.csv --last 2 -o out.csv");
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.err,
            "cycleperiod: short.csv: no bar has a value yet: the first value needs 8 bars, and "
            "the file has 5\n");
  std::string table = "symbol,date,high,low\n";
  const std::vector<Bar> bars = Bars(12);
  for (std::size_t i = 0; i < bars.size(); ++i) {
    table +=
        "A," + bars[i].date + " " + bars[i].time + "," + bars[i].high + "," + bars[i].low + "\n";
    if (i < 3) table += "B," + bars[i].date + " " + bars[i].time + ",2,1\n";
  }
  Write("long.csv", table);
  o = Run("--by symbol long.csv -o out.csv");
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.err,
            "cycleperiod: long.csv: 1 of 2 symbols has no value yet: a symbol's first value needs "
            "8 bars, and it has fewer\n");
  Write("gaps.csv", FileOf("date,high,low", "SHL", ',', false, Bars(5)) + "2023-06-30 11:00,,1\n");
  o = Run("--missing skip gaps.csv -o out.csv");
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.err,
            "cycleperiod: gaps.csv: no bar has a value yet: the first value needs 8 bars, and "
            "the file has 5 (its other rows of 6 revise a bar or are left out by --missing "
            "skip)\n");
  // Followed, more rows may come.
  ASSERT_EQ(Shell("cat short.csv | \"$CLI\" --follow - -o followed.csv"), 0);
  EXPECT_EQ(Slurp("stderr.txt"), "");
  // A file long enough says nothing.
  Write("long-enough.csv", FileOf("date,high,low", "SHL", ',', false, Bars(8)));
  EXPECT_EQ(Run("long-enough.csv -o out.csv").err, "");
}

}  // namespace
}  // namespace cycleperiod::cli

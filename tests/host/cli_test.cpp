// The command-line host end to end: the built program on small files.
#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

#include "cli_fixture.h"
#include "cycleperiod.h"
#include "measure/series.h"
#include "read/block_reader.h"
#include "write/csv_writer.h"

namespace cycleperiod::cli {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

std::vector<std::string> Split(const std::string& text, char at) {
  std::vector<std::string> parts;
  std::string part;
  std::istringstream in(text);
  while (std::getline(in, part, at)) parts.push_back(part);
  if (!text.empty() && text.back() == at) parts.emplace_back();
  return parts;
}

// The time of bar `l` of SampleCsv, a minute apart.
std::string BarTime(int l) {
  char text[40];
  std::snprintf(text, sizeof text, "2024-03-01 %02d:%02d", l / 60, l % 60);
  return text;
}

// Sixty bars of a cycle with a trend, printed the way the host prints.
std::string SampleCsv(std::vector<float>& high, std::vector<float>& low) {
  std::string text = "Date,Open,High,Low,Close\n";
  for (int l = 0; l < 60; ++l) {
    const double median = 50 + 0.1 * l + 2 * std::sin(l * 0.35);
    high.push_back(static_cast<float>(median + 0.6 + 0.3 * std::cos(l * 1.7)));
    low.push_back(static_cast<float>(median - 0.6));
    text += BarTime(l) + ",0,";
    AppendFloat(text, high.back());
    text += ',';
    AppendFloat(text, low.back());
    text += ",0\n";
  }
  return text;
}

TEST_F(Cli, EverySeriesMatchesTheLibrary) {
  std::vector<float> high, low;
  Write("prices.csv", SampleCsv(high, low));
  const Outcome o = Run("--all prices.csv");
  ASSERT_EQ(o.status, 0) << o.err;
  const std::vector<std::string> lines = Split(o.out, '\n');
  ASSERT_EQ(lines.size(), 62U);  // header, 60 bars, the empty text after the last line end
  std::string header = "Date,high,low";
  for (const SeriesInfo& info : AllSeries) header += std::string(",") + info.name;
  EXPECT_EQ(lines[0], header);

  for (std::size_t s = 0; s < std::size(AllSeries); ++s) {
    std::vector<float> expected(60);
    CyclePeriod(high.data(), low.data(), AllSeries[s].selector, 60, expected.data());
    for (std::size_t bar = 0; bar < 60; ++bar) {
      const std::vector<std::string> fields = Split(lines[bar + 1], ',');
      ASSERT_EQ(fields.size(), 13U);
      EXPECT_EQ(fields[0], BarTime(static_cast<int>(bar)));
      std::string text;
      if (expected[bar] != CYCLEPERIOD_NO_VALUE) AppendFloat(text, expected[bar]);
      EXPECT_EQ(fields[3 + s], text) << AllSeries[s].name << ", bar " << bar;
    }
  }
}

// What the options and the input's dialect make of a few rows.
TEST_F(Cli, OptionsShapeTheRows) {
  struct Case {
    const char* args;
    std::string input;
    const char* output;
  };
  const Case cases[] = {
      {"--output snr,phase -", "high;low\n2;1\n3;1\n", "high,low,snr,phase\n2,1,,\n3,1,,\n"},
      {"--output SNR,snr,Phase -", "high,low\n2,1\n", "high,low,snr,phase\n2,1,,\n"},
      {"-o - -", "high,low\n2,1\n", "high,low,smooth-period\n2,1,\n"},
      {"--delimiter tab --high-column ask --low-column BID --output in-phase -",
       "Time\tAsk\tBid\n09:30\t2\t1\n09:31\t3\t1\n",
       "Time,high,low,in-phase\n09:30,2,1,\n09:31,3,1,\n"},
      {"-", "Open,High,Low,Date/Time\n1,3,2,2024-01-02 09:31\n",
       "Date/Time,high,low,smooth-period\n2024-01-02 09:31,3,2,\n"},
      {"-", "Date;Time;High;Low\n2024-01-02;09:31;63,5625;62\n",
       "Date Time,high,low,smooth-period\n2024-01-02 09:31,63.5625,62,\n"},
      {"--time-column Session -", "date,Session,high,low\nx,2024-01-02 09:30,3,2\n",
       "Session,high,low,smooth-period\n2024-01-02 09:30,3,2,\n"},
      {"--decimal-comma -", "high,low\n\"3,5\",2\n", "high,low,smooth-period\n3.5,2,\n"},
      {"--missing skip -", "date,high,low\n1,2,1\n2,,1\n3,nan,5\n4,1e39,5\n5,3,1e-50\n",
       "date,high,low,smooth-period\n1,2,1,\n2,,1,\n3,,5,\n4,,5,\n5,3,0,\n"},
      {"--newest-first -", "date,high,low\n2024-01-03,3,2\n2024-01-02,5,4\n",
       "date,high,low,smooth-period\n2024-01-03,3,2,\n2024-01-02,5,4,\n"},
      {"--by ticker -", "Ticker,High,Low,Date\nA,3,2,2024-01-02\nB,5,4,2024-01-02\n",
       "Date,Ticker,high,low,smooth-period\n2024-01-02,A,3,2,\n2024-01-02,B,5,4,\n"},
      {"--by ticker --missing skip -", "ticker,high,low\n\"A,1\",3,2\nB,,4\n",
       "ticker,high,low,smooth-period\n\"A,1\",3,2,\nB,,4,\n"},
      {"--jobs 3 -", "high,low\n2,1\n", "high,low,smooth-period\n2,1,\n"},
      {"-",
       "\xFF\xFEh\0i\0g\0h\0,\0l\0o\0w\0\n\0"
       "3\0,\0"
       "2\0\n\0"s,
       "high,low,smooth-period\n3,2,\n"},
  };
  for (const Case& c : cases) {
    const Outcome o = Run(c.args, c.input);
    EXPECT_EQ(o.status, 0) << c.args << ": " << o.err;
    EXPECT_EQ(o.out, c.output) << c.args;
    EXPECT_EQ(Files(), std::vector<std::string>{}) << c.args;
  }
}

// Bars left out, or a file in the other order, give the rows a plain run
// over the plain file gives.
TEST_F(Cli, SkippedBarsAndNewestFirstFilesMeasureAsThePlainFile) {
  std::vector<float> high, low;
  const std::string plain = SampleCsv(high, low);
  std::vector<std::string> lines = Split(plain, '\n');
  lines.pop_back();  // the empty text after the last line end
  Write("plain.csv", plain);
  const std::vector<std::string> expected = Split(Run("--all plain.csv").out, '\n');

  // Holes before, inside and after the warm-up, and at the end.
  const std::vector<std::size_t> holes = {1, 5, 9, 30, 31, 61};
  std::string holed;
  for (std::size_t line = 0, k = 0; line < lines.size() || k < holes.size(); ++line) {
    if (k < holes.size() && holes[k] == line) {
      // Half a minute after the bar before it, seconds telling them apart.
      holed += (line >= 2 ? BarTime(static_cast<int>(line) - 2) : "2024-02-29 23:59") + ":3" +
               std::to_string(k) + (k % 2 ? ",0,,1,0\n" : ",0,nan,inf,0\n");
      ++k;
      --line;
      continue;
    }
    holed += lines[line] + "\n";
  }
  Write("holed.csv", holed);
  const Outcome skipped = Run("--all --missing skip holed.csv");
  ASSERT_EQ(skipped.status, 0) << skipped.err;
  std::vector<std::string> kept;
  for (const std::string& row : Split(skipped.out, '\n')) {
    if (row.find(',') == 19) {
      // Missing prices and every series empty; a valid low price kept.
      const bool odd = (row[18] - '0') % 2 == 1;
      EXPECT_EQ(row.substr(row.find(',')), odd ? ",,1,,,,,,,,,," : ",,,,,,,,,,,,") << row;
    } else {
      kept.push_back(row);
    }
  }
  EXPECT_EQ(kept, expected);

  std::string reversed = lines[0] + "\n";
  for (std::size_t line = lines.size() - 1; line > 0; --line) reversed += lines[line] + "\n";
  Write("reversed.csv", reversed);
  const Outcome newest = Run("--all --newest-first reversed.csv");
  ASSERT_EQ(newest.status, 0) << newest.err;
  std::vector<std::string> rows = Split(newest.out, '\n');
  ASSERT_EQ(rows.size(), expected.size());
  std::reverse(rows.begin() + 1, rows.end() - 1);
  EXPECT_EQ(rows, expected);
}

// A newest-first file's window, and its charts, are those of the file in
// time order: the same rows in the file's order, the same pictures.
TEST_F(Cli, NewestFirstWindowsAndChartsAreThoseOfTheFileInTimeOrder) {
  std::vector<std::string> rows;
  for (int day = 0; day < 300; ++day) {
    const double median = 50 + 0.02 * day + 3 * std::sin(day * 0.27);
    char row[80];
    std::snprintf(row, sizeof row, "2020-%02d-%02d,%.2f,%.2f\n", day / 28 + 1, day % 28 + 1,
                  median + 1 + 0.4 * std::cos(day * 1.3), median - 1);
    rows.push_back(row);
  }
  // The newest bar has no high: left out, it must not be drawn either way.
  rows.back() = "2020-11-20,,50.00\n";
  fs::create_directories(dir_ / "ordered");
  std::string ordered = "date,high,low\n", newest = ordered;
  for (const std::string& row : rows) ordered += row;
  for (auto row = rows.rbegin(); row != rows.rend(); ++row) newest += *row;
  Write("ordered/p.csv", ordered);
  Write("p.csv", newest);
  for (const char* window : {"--last 20", "--from 2020-03-05 --to 2020-05-10"}) {
    SCOPED_TRACE(window);
    const Outcome a =
        Run(std::string("--missing skip --all ordered/p.csv -o a.csv --plot a.svg ") + window);
    const Outcome b = Run(
        std::string("--missing skip --all --newest-first p.csv -o b.csv --plot b.svg ") + window);
    ASSERT_EQ(a.status, 0) << a.err;
    ASSERT_EQ(b.status, 0) << b.err;
    std::vector<std::string> forward = Split(Slurp(dir_ / "a.csv"), '\n');
    std::vector<std::string> backward = Split(Slurp(dir_ / "b.csv"), '\n');
    ASSERT_GT(forward.size(), 20U);
    std::reverse(backward.begin() + 1, backward.end() - 1);
    EXPECT_EQ(backward, forward);
    EXPECT_EQ(Slurp(dir_ / "b.svg"), Slurp(dir_ / "a.svg"));
  }
  for (const char* chart : {"svg", "html"}) {
    SCOPED_TRACE(chart);
    ASSERT_EQ(Run(std::string("--missing skip ordered/p.csv -o a.csv --plot a.") + chart).status,
              0);
    ASSERT_EQ(
        Run(std::string("--missing skip --newest-first p.csv -o b.csv --plot b.") + chart).status,
        0);
    EXPECT_EQ(Slurp(dir_ / ("b." + std::string(chart))), Slurp(dir_ / ("a." + std::string(chart))));
  }
}

TEST_F(Cli, WritesFilesOnlyWhenComplete) {
  std::vector<float> high, low;
  Write("prices.csv", SampleCsv(high, low));
  const Outcome o = Run("prices.csv -o out.csv --plot chart.svg");
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.out, "");
  EXPECT_EQ(Files(), (std::vector<std::string>{"chart.svg", "out.csv", "prices.csv"}));
  EXPECT_EQ(Slurp(dir_ / "out.csv"), Run("prices.csv").out);
  const std::string svg = Slurp(dir_ / "chart.svg");
  EXPECT_NE(svg.find("<svg"), std::string::npos);
  EXPECT_NE(svg.find("2024-03"), std::string::npos);  // the dates label the time axis
}

TEST_F(Cli, BadInputFailsCleanlyAndLeavesFilesAlone) {
  struct Case {
    const char* args;
    const char* input;
    int status;
    const char* message;
  };
  const Case cases[] = {
      {"missing.csv", "", 1, "cycleperiod: cannot read 'missing.csv': No such file or directory\n"},
      {"-", "date,open,close\n1,2,3\n", 1,
       "cycleperiod: standard input: no column named 'high' or the like; columns found: date, "
       "open, close; name the column with --high-column\n"},
      {"-", "date,high,low\n1,2,1\n2,x,1\n", 1,
       "cycleperiod: standard input line 3, column 'high': 'x' is not a number (--high-column "
       "names another column)\n"},
      {"-", "", 1, "cycleperiod: standard input: the input is empty\n"},
      {"--output foo -", "", 2,
       "cycleperiod: --output: unknown series 'foo'; the names are smooth-period, in-phase, "
       "quadrature, "
       "snr, inst-period, delta-phase, phase, phase-ratio, abs-phase-ratio, phase-angle, "
       "trusted (see --help)\n"},
      {"--bogus -", "", 2,
       "cycleperiod: The following argument was not expected: --bogus (see --help)\n"},
      {"--missing maybe -", "", 2,
       "cycleperiod: --missing: must be 'raise' or 'skip' (see --help)\n"},
      {"--last 0 -", "", 2,
       "cycleperiod: --last: '0' is not a count of bars: give a whole number, 1 or more (see "
       "--help)\n"},
      {"--width 100 -", "", 2,
       "cycleperiod: --width: '100' is not a number of pixels from 400 to 8000 (see --help)\n"},
      {"--all --output snr -", "", 2,
       "cycleperiod: --all and --output cannot be used together (see --help)\n"},
      {"--high-column X --low-column x -", "", 2,
       "cycleperiod: --high-column and --low-column name the same column 'X' (see --help)\n"},
      {"-", "date,high,low\n1,nan,1\n", 1,
       "cycleperiod: standard input line 2, column 'high': 'nan' is not a price; --missing skip "
       "leaves such bars out of the measurement\n"},
      {"-", "date,high,low\n\"1,2,1\n", 1,
       "cycleperiod: standard input line 2, column 'date': a quoted field is not closed\n"},
      {"-", "date,high,low\n2024-01-03,2,1\n2024-01-02,2,1\n", 1,
       "cycleperiod: standard input: the time stamps decrease ('2024-01-03' on line 2, then "
       "'2024-01-02' on line 3), so the file is newest first: --newest-first measures it oldest "
       "first\n"},
  };
  for (const Case& c : cases) {
    Write("out.csv", "precious\n");
    const Outcome o = Run(std::string(c.args) + " -o out.csv --plot chart.svg", c.input);
    EXPECT_EQ(o.status, c.status) << c.args;
    EXPECT_EQ(o.err, c.message) << c.args;
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(Files(), std::vector<std::string>{"out.csv"}) << c.args;
    EXPECT_EQ(Slurp(dir_ / "out.csv"), "precious\n") << c.args;
  }
}

// A bad line near the end of a million leaves the existing outputs whole.
TEST_F(Cli, AnErrorMidwayLeavesExistingFilesAsTheyWere) {
  std::string text = "date,high,low\n";
  for (int bar = 1; bar <= 1'000'000; ++bar) {
    const std::string time = std::to_string(bar);  // seconds since 1970
    text += time + (bar == 900'000 ? ",oops,1\n" : "," + std::to_string(100 + bar % 7) + ",99\n");
  }
  Write("million.csv", text);
  Write("out.csv", "precious\n");
  Write("chart.svg", "<svg/>\n");
  const Outcome o = Run("million.csv -o out.csv --plot chart.svg");
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.err,
            "cycleperiod: million.csv line 900001, column 'high': 'oops' is not a number "
            "(--high-column names another column)\n");
  EXPECT_EQ(Slurp(dir_ / "out.csv"), "precious\n");
  EXPECT_EQ(Slurp(dir_ / "chart.svg"), "<svg/>\n");
  EXPECT_EQ(Files(), (std::vector<std::string>{"chart.svg", "million.csv", "out.csv"}));
}

// A chart of many bars is drawn from a store that grows by at most 16
// bytes a bar (high, low and the series as floats; a few time texts a
// pixel), however long the input: its peak memory is measured at 250,000
// and 1,000,000 rows. The chart names the first and last times and ticks
// the axis with kept ones.
TEST_F(Cli, LongChartsKeepLittlePerBar) {
  const auto rows = [](int count) {
    std::string text = "time,high,low\n";
    for (int i = 0; i < count; ++i) {
      const int cents = 10'000 + static_cast<int>(500 * std::sin(i * 0.05));
      text += std::to_string(1'500'000'000 + 60LL * i) + "," + std::to_string(cents + 50) + "," +
              std::to_string(cents - 50) + "\n";
    }
    return text;
  };
  Write("short.csv", rows(250'000));
  Write("long.csv", rows(1'000'000));
  // The peak memory of one run, started without a copy of this process.
  const auto peakOf = [&](const std::string& name) {
    std::vector<std::string> args = {CYCLEPERIOD_CLI_PATH,
                                     "--jobs",
                                     "1",
                                     (dir_ / name).string() + ".csv",
                                     "-o",
                                     (dir_ / name).string() + ".out",
                                     "--plot",
                                     (dir_ / name).string() + ".svg"};
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    EXPECT_EQ(posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ), 0);
    int status = 0;
    rusage usage{};
    EXPECT_EQ(wait4(pid, &status, 0, &usage), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << name;
    return static_cast<double>(usage.ru_maxrss) * 1024;
  };
  const double perBar = (peakOf("long") - peakOf("short")) / 750'000;
  const std::string svg = Slurp(dir_ / "long.svg");
  EXPECT_NE(svg.find("1000000 bars, 1500000000 to 1559999940"), std::string::npos);
  EXPECT_NE(svg.find(">2018</text>"), std::string::npos);  // Unix seconds ticked by the calendar
  EXPECT_EQ(svg.substr(svg.size() - 7), "</svg>\n");
  if (std::system("command -v xmllint > /dev/null 2>&1") == 0) {
    EXPECT_EQ(Shell("xmllint --noout long.svg"), 0);
  }
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer's own memory hides the chart's: " << perBar << " bytes a bar";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  GTEST_SKIP() << "the sanitizer's own memory hides the chart's: " << perBar << " bytes a bar";
#endif
#endif
  EXPECT_LE(perBar, 16) << "bytes a bar";
  RecordProperty("bytes_per_bar", std::to_string(perBar));
}

// Outputs that would overwrite each other or the input are refused before
// anything is read or written.
TEST_F(Cli, OutputsThatCollideAreRefused) {
  struct Case {
    const char* args;
    const char* message;
  };
  const Case cases[] = {
      {"prices.csv -o same.csv --plot same.csv",
       "cycleperiod: the CSV and the chart would both go to 'same.csv' (see --help)\n"},
      {"prices.csv -o ./sub/../same.csv --plot same.csv",
       "cycleperiod: the CSV and the chart would both go to 'same.csv' (see --help)\n"},
      {"prices.csv -o - --plot /dev/stdout",
       "cycleperiod: the CSV and the chart would both go to '/dev/stdout' (see --help)\n"},
      {"prices.csv -o prices.csv",
       "cycleperiod: 'prices.csv' is the input file; it would be overwritten (see --help)\n"},
      {"prices.csv --plot link.csv",
       "cycleperiod: 'link.csv' is the input file; it would be overwritten (see --help)\n"},
  };
  Write("prices.csv", "high,low\n2,1\n");
  fs::create_directory(dir_ / "sub");
  fs::create_symlink("prices.csv", dir_ / "link.csv");
  for (const Case& c : cases) {
    const Outcome o = Run(c.args);
    EXPECT_EQ(o.status, 2) << c.args;
    EXPECT_EQ(o.err, c.message) << c.args;
    EXPECT_EQ(o.out, "") << c.args;
    EXPECT_EQ(Files(), (std::vector<std::string>{"link.csv", "prices.csv", "sub"})) << c.args;
    EXPECT_EQ(Slurp(dir_ / "prices.csv"), "high,low\n2,1\n") << c.args;
  }
}

// Names of descriptors the run holds are written where they stand: output
// redirected around the host keeps what comes before and after.
TEST_F(Cli, DescriptorsAreWrittenInPlace) {
  struct Case {
    const char* script;
    const char* before;
    const char* after;
  };
  const Case cases[] = {
      {"{ echo BEFORE; \"$CLI\" prices.csv -o /dev/stdout; echo AFTER; } > report.txt", "BEFORE\n",
       "AFTER\n"},
      {"{ echo BEFORE; \"$CLI\" prices.csv -o /proc/self/fd/1; echo AFTER; } > report.txt",
       "BEFORE\n", "AFTER\n"},
      {"{ echo BEFORE; \"$CLI\" prices.csv -o /dev/stderr; echo AFTER; } 2> report.txt", "", ""},
      {"exec 3> report.txt; echo BEFORE >&3; \"$CLI\" prices.csv -o /dev/fd/3; echo AFTER >&3",
       "BEFORE\n", "AFTER\n"},
      {"\"$CLI\" prices.csv -o /dev/stdout | cat > report.txt", "", ""},
      {"\"$CLI\" prices.csv -o >(cat > report.txt); wait $!", "", ""},
      {"mkfifo pipe; cat pipe > report.txt & \"$CLI\" prices.csv -o pipe; wait $!; rm pipe", "",
       ""},
  };
  std::vector<float> high, low;
  Write("prices.csv", SampleCsv(high, low));
  const std::string csv = Run("prices.csv").out;
  for (const Case& c : cases) {
    fs::remove(dir_ / "report.txt");
    EXPECT_EQ(Shell(c.script), 0) << c.script << ": " << Slurp(dir_ / "stderr.txt");
    EXPECT_EQ(Slurp(dir_ / "report.txt"), c.before + csv + c.after) << c.script;
    EXPECT_EQ(Files(), (std::vector<std::string>{"prices.csv", "report.txt"})) << c.script;
  }
  // A device stays a device.
  EXPECT_EQ(Shell("\"$CLI\" prices.csv -o /dev/null --plot /dev/null.svg 2>/dev/null ||"
                  " \"$CLI\" prices.csv -o /dev/null"),
            0);
  EXPECT_TRUE(fs::is_character_file("/dev/null"));
}

// A failure while writing any output leaves every old file as it was.
TEST_F(Cli, EveryOutputOrNone) {
  struct Case {
    const char* script;
    const char* message;
  };
  const Case cases[] = {
      // The chart passes the file size limit; the CSV does not.
      {"ulimit -f 16; \"$CLI\" --all prices.csv -o out.csv --plot chart.svg",
       "cycleperiod: cannot write 'chart.svg': File too large\n"},
      {"\"$CLI\" --all prices.csv -o out.csv --plot /dev/full",
       "cycleperiod: cannot write '/dev/full': No space left on device\n"},
  };
  std::vector<float> high, low;
  Write("prices.csv", SampleCsv(high, low));
  for (const Case& c : cases) {
    Write("out.csv", "precious\n");
    Write("chart.svg", "<svg/>\n");
    EXPECT_EQ(Shell(c.script), 1) << c.script;
    EXPECT_EQ(Slurp(dir_ / "stderr.txt"), c.message) << c.script;
    EXPECT_EQ(Slurp(dir_ / "out.csv"), "precious\n") << c.script;
    EXPECT_EQ(Slurp(dir_ / "chart.svg"), "<svg/>\n") << c.script;
    EXPECT_EQ(Files(), (std::vector<std::string>{"chart.svg", "out.csv", "prices.csv"}));
  }
}

// A replaced file keeps its permission bits; a new one gets 0666 less the
// umask; a file the user may not write is refused, as the shell's > does.
TEST_F(Cli, PermissionsAreKept) {
  Write("prices.csv", "high,low\n2,1\n");
  struct Case {
    const char* script;
    fs::perms before;  // of out.csv; none: no file
    fs::perms after;
  };
  using P = fs::perms;
  const Case cases[] = {
      {"\"$CLI\" prices.csv -o out.csv", P::owner_read | P::owner_write,
       P::owner_read | P::owner_write},
      {"\"$CLI\" prices.csv -o out.csv", P::owner_all | P::group_read | P::others_exec,
       P::owner_all | P::group_read | P::others_exec},
      {"umask 027; \"$CLI\" prices.csv -o out.csv", P::none,
       P::owner_read | P::owner_write | P::group_read},
      {"umask 002; \"$CLI\" prices.csv -o out.csv", P::none,
       P::owner_read | P::owner_write | P::group_read | P::group_write | P::others_read},
  };
  for (const Case& c : cases) {
    fs::remove(dir_ / "out.csv");
    if (c.before != P::none) {
      Write("out.csv", "old\n");
      fs::permissions(dir_ / "out.csv", c.before);
    }
    EXPECT_EQ(Shell(c.script), 0) << c.script;
    EXPECT_EQ(fs::status(dir_ / "out.csv").permissions(), c.after) << c.script;
    EXPECT_EQ(Slurp(dir_ / "out.csv"), "high,low,smooth-period\n2,1,\n");
  }

  // Read-only: judged as another user when the tests run as root, who may
  // write anything. That user may not reach the build tree (a checkout in
  // root's home), so the host, its libraries and the files go to a folder
  // of their own under /tmp.
  if (geteuid() == 0) {
    char name[] = "/tmp/cycleperiod-readonly-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    const fs::path other(name);
    fs::copy_file(CYCLEPERIOD_CLI_PATH, other / "cycleperiod");
    for (const fs::path library : {CYCLEPERIOD_LIBRARY_PATH, CYCLEPERIOD_STREAM_LIBRARY_PATH})
      fs::copy_file(library, other / library.filename());
    fs::copy_file(dir_ / "prices.csv", other / "prices.csv");
    std::ofstream(other / "out.csv") << "old\n";
    fs::permissions(other / "out.csv", P::owner_read | P::group_read | P::others_read);
    fs::permissions(other, P::all);
    EXPECT_EQ(Shell("cd " + other.string() +
                    " && LD_LIBRARY_PATH=. setpriv --reuid=65534 --regid=65534 --clear-groups"
                    " ./cycleperiod prices.csv -o out.csv"),
              1);
    EXPECT_EQ(Slurp(dir_ / "stderr.txt"),
              "cycleperiod: cannot write 'out.csv': Permission denied\n");
    EXPECT_EQ(Slurp(other / "out.csv"), "old\n");
    fs::remove_all(other);
  } else {
    Write("out.csv", "old\n");
    fs::permissions(dir_ / "out.csv", P::owner_read | P::group_read | P::others_read);
    EXPECT_EQ(Shell("\"$CLI\" prices.csv -o out.csv"), 1);
    EXPECT_EQ(Slurp(dir_ / "stderr.txt"),
              "cycleperiod: cannot write 'out.csv': Permission denied\n");
    EXPECT_EQ(Slurp(dir_ / "out.csv"), "old\n");
    EXPECT_EQ(Files(), (std::vector<std::string>{"out.csv", "prices.csv"}));
  }
}

// An interrupted run removes its temporary files and dies of the signal.
TEST_F(Cli, SignalsRemoveTemporaryFiles) {
  struct Case {
    const char* signal;
    int status;
  };
  const Case cases[] = {{"TERM", 128 + SIGTERM}, {"INT", 128 + SIGINT}, {"HUP", 128 + SIGHUP}};
  std::vector<float> high, low;
  Write("prices.csv", SampleCsv(high, low));
  for (const Case& c : cases) {
    // The chart goes to a pipe that nobody reads: opening it waits, with
    // the CSV's temporary file in place. Job control keeps SIGINT alive in
    // the background job.
    const std::string script = std::string(
                                   "set -m; mkfifo chart.pipe\n"
                                   "\"$CLI\" --all prices.csv -o out.csv --plot chart.pipe &\n"
                                   "for i in $(seq 100); do ls -A | grep -q '\\.tmp$' && break; "
                                   "sleep 0.05; done\n"
                                   "ls -A | grep '\\.tmp$' > temporaries.txt\n"
                                   "kill -") +
                               c.signal + " $!\nwait $!\necho $? > status.txt\nrm chart.pipe\n";
    Shell(script);
    EXPECT_NE(Slurp(dir_ / "temporaries.txt"), "") << c.signal;
    EXPECT_EQ(Slurp(dir_ / "status.txt"), std::to_string(c.status) + "\n") << c.signal;
    fs::remove(dir_ / "temporaries.txt");
    fs::remove(dir_ / "status.txt");
    EXPECT_EQ(Files(), std::vector<std::string>{"prices.csv"}) << c.signal;
  }
}

// Temporary names fit the folder's name limit for any output name that does.
TEST_F(Cli, LongOutputNames) {
  Write("prices.csv", "high,low\n2,1\n");
  for (const std::size_t length : {200U, 254U, 255U}) {
    const std::string name = std::string(length - 4, 'n') + ".csv";
    const Outcome o = Run("prices.csv -o " + name);
    EXPECT_EQ(o.status, 0) << length << ": " << o.err;
    EXPECT_EQ(Slurp(dir_ / name), "high,low,smooth-period\n2,1,\n") << length;
    fs::remove(dir_ / name);
  }
}

// A final name longer than the folder allows (a chart named after a
// 252-character input, or after a 250-byte symbol with a slash, which its
// file name escapes) fails the run before any file is replaced or made.
TEST_F(Cli, ANameTooLongReplacesNothing) {
  const std::string input(252, 'x'), symbol = std::string(249, 'S') + "/";
  struct Case {
    std::string args;
    std::string message;
  };
  const Case cases[] = {
      {"--out-dir o --plot-dir p --plot-format html b.csv " + input,
       "cycleperiod: cannot write 'p/" + input + ".html': File name too long\n"},
      {"--by sym by.csv -o o/b.csv --plot-dir p",
       "cycleperiod: cannot write 'p/" + symbol.substr(0, 249) + "%2F.svg': File name too long\n"},
  };
  Write(input, "date,high,low\n2024-01-01,2,1\n");
  Write("b.csv", "date,high,low\n2024-01-01,2,1\n");
  Write("by.csv", "date,sym,high,low\n2024-01-01,A,2,1\n2024-01-01," + symbol + ",2,1\n");
  fs::create_directory(dir_ / "o");
  Write("o/b.csv", "old\n");
  for (const Case& c : cases) {
    const Outcome o = Run(c.args);
    EXPECT_EQ(o.status, 1) << c.args;
    EXPECT_EQ(o.err, c.message);
    EXPECT_EQ(Files(), (std::vector<std::string>{"b.csv", "by.csv", "o", input}));
    EXPECT_EQ(fs::directory_iterator(dir_ / "o")->path().filename(), "b.csv");
    EXPECT_EQ(Slurp(dir_ / "o/b.csv"), "old\n");
  }
}

// A chart per symbol that would overwrite the CSV output or an input is
// refused, as for the chart of a whole input, and nothing is written.
TEST_F(Cli, ChartsPerSymbolThatWouldOverwriteAreRefused) {
  struct Case {
    const char* args;
    const char* message;
  };
  const Case cases[] = {
      {"--by sym by.csv -o pd/AAA.svg --plot-dir pd",
       "cycleperiod: the chart of symbol 'AAA' would overwrite 'pd/AAA.svg', a CSV output (see "
       "--help)\n"},
      {"--by sym AAA.svg -o out.csv --plot-dir .",
       "cycleperiod: the chart of symbol 'AAA' would overwrite './AAA.svg', an input file (see "
       "--help)\n"},
      {"--by sym AAA.svg --out-dir pd --plot-dir pd",
       "cycleperiod: the chart of symbol 'AAA' would overwrite 'pd/AAA.svg', a CSV output (see "
       "--help)\n"},
  };
  const std::string prices = "date,sym,high,low\n2024-01-01,AAA,2,1\n2024-01-01,BBB,2,1\n";
  Write("by.csv", prices);
  Write("AAA.svg", prices);
  fs::create_directory(dir_ / "pd");
  for (const Case& c : cases) {
    const Outcome o = Run(c.args);
    EXPECT_EQ(o.status, 2) << c.args;
    EXPECT_EQ(o.err, c.message);
    EXPECT_EQ(Files(), (std::vector<std::string>{"AAA.svg", "by.csv", "pd"})) << c.args;
    EXPECT_TRUE(fs::is_empty(dir_ / "pd")) << c.args;
    EXPECT_EQ(Slurp(dir_ / "AAA.svg"), prices);
  }
}

// A Latin-1 file name and dates still give a well-formed chart.
TEST_F(Cli, ChartOfLatin1TextIsWellFormed) {
  if (std::system("command -v xmllint > /dev/null 2>&1") != 0) GTEST_SKIP() << "no xmllint";
  // Rows of bytes that are not UTF-8 under a UTF-8 header are read as they
  // are; under a header of ASCII alone, they are read as Windows-1252 (and
  // a format typed in UTF-8 reads them).
  for (const bool utf8Header : {true, false}) {
    std::string text = utf8Header ? "Date,High,Low,N\xC3\xB6te\n" : "Date,High,Low,Note\n";
    for (int l = 10; l <= 29; ++l) text += "2024-02-" + std::to_string(l) + " f\xE9vr.\x01,3,2,x\n";
    Write("caf\xE9.csv", text);
    const std::string format = utf8Header ? "%F f\xE9vr.\x01" : "%F f\xC3\xA9vr.\x01";
    EXPECT_EQ(Shell("\"$CLI\" caf*.csv --time-format '" + format +
                    "' -o out.csv --plot chart.svg && xmllint --noout chart.svg"),
              0)
        << Slurp(dir_ / "stderr.txt");
  }
}

TEST_F(Cli, HelpAndVersion) {
  const Outcome help = Run("--help");
  EXPECT_EQ(help.status, 0);
  for (const char* option : {"--plot", "--missing raise|skip", "--newest-first", "--decimal-comma",
                             "--time-column NAME", "--by COLUMN", "--follow", "--out-dir DIR",
                             "--plot-dir DIR", "--plot-format svg|png|html", "--jobs N  "})
    EXPECT_NE(help.out.find(option), std::string::npos) << option;
  // Each name stands alone, with its description after a gap.
  EXPECT_NE(help.out.find("\n  FILE ...    "), std::string::npos);
  EXPECT_EQ(help.out.find("FILE FILE"), std::string::npos);
  EXPECT_EQ(help.out.find("Excludes"), std::string::npos);
  const Outcome version = Run("--version");
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out.rfind("cycleperiod ", 0), 0U);
}

// Rows at the same instant are one bar however its time is spelled: the
// later revises it, in a batch run as in a window (the table held whole).
TEST_F(Cli, RevisionsCompareInstants) {
  const char* const spellings[] = {"2024-01-01 00:%02d", "2024-01-01 00:%02d:00",
                                   "2024-01-01T00:%02d", "2024-01-01T00:%02d:00Z"};
  std::string varied = "time,high,low\n", same = varied;
  for (int bar = 0; bar < 40; ++bar) {
    for (int v = 0; v < (bar % 5 == 2 ? 4 : 1); ++v) {
      char time[40], plain[40];
      std::snprintf(time, sizeof time, spellings[v], bar);
      std::snprintf(plain, sizeof plain, spellings[0], bar);
      const std::string prices =
          "," + std::to_string(50 + (bar * 7 + v * 3) % 11) + "," + std::to_string(40 + bar % 3);
      varied += time + prices + "\n";
      same += plain + prices + "\n";
    }
  }
  Write("varied.csv", varied);
  Write("same.csv", same);
  const auto values = [](const std::string& csv) {
    std::string out;
    for (const std::string& line : Split(csv, '\n')) out += line.substr(line.find(',') + 1) + "\n";
    return out;
  };
  for (const std::string args : {"--all ", "--all --last 1000 "}) {
    const Outcome expected = Run(args + "same.csv");
    const Outcome got = Run(args + "varied.csv");
    ASSERT_EQ(got.status, 0) << args << got.err;
    EXPECT_EQ(values(got.out), values(expected.out)) << args;
  }
}

// --from and --to compare instants, whatever form the file's dates take;
// a DATE that is none is refused, and so is a time that is no time stamp.
TEST_F(Cli, WindowsCompareInstants) {
  const auto days = [](const char* format) {
    std::string text = "date,high,low\n";
    for (std::time_t day = 1199145600; day < 1199145600 + 200 * 86400; day += 86400) {
      char date[16];
      std::strftime(date, sizeof date, format, std::gmtime(&day));  // from 2008-01-01
      text += date + ",2,1\n"s;
    }
    return text;
  };
  Write("slash.csv", days("%Y/%m/%d"));
  Write("compact.csv", days("%Y%m%d"));
  struct Case {
    const char* args;
    const char* first;  // the first row written
    std::size_t rows;
  };
  const Case cases[] = {
      {"--from 2008-06-01 slash.csv", "2008/06/01", 48},
      {"--from 2008-06 --to 2008-06 slash.csv", "2008/06/01", 30},
      {"--to 2008-01-10 compact.csv", "20080101", 10},
      {"--from 2008-01-10T12:00 --to 2008-01-12 compact.csv", "20080111", 2},
  };
  for (const Case& c : cases) {
    const Outcome o = Run(c.args);
    ASSERT_EQ(o.status, 0) << c.args << ": " << o.err;
    const std::vector<std::string> rows = Split(o.out, '\n');
    ASSERT_EQ(rows.size(), c.rows + 2) << c.args;
    EXPECT_EQ(rows[1].substr(0, rows[1].find(',')), c.first) << c.args;
  }

  const Outcome invalid = Run("--from 2008-13-45 slash.csv");
  EXPECT_EQ(invalid.status, 2);
  EXPECT_EQ(invalid.err,
            "cycleperiod: --from: '2008-13-45' is not a date like 2008-06-30 (or 2008, 2008-06, "
            "2008-06-30 09:30) (see --help)\n");
  Write("words.csv", "date,high,low\n2008-01-01,2,1\nJan 2,2,1\n");
  const Outcome words = Run("--to 2008-06 words.csv -o out.csv");
  EXPECT_EQ(words.status, 1);
  EXPECT_EQ(words.err,
            "cycleperiod: words.csv line 3, column 'date': 'Jan 2' is not a time stamp of a known "
            "form; --time-format FORMAT reads other forms (such as --time-format \"%d.%m.%Y "
            "%H:%M\")\n");
  EXPECT_FALSE(fs::exists(dir_ / "out.csv"));
}

// Without a FILE the host is a filter: it reads standard input. --sample
// reads the bundled sample, alone; a terminal on standard input gets a hint
// and no wait.
TEST_F(Cli, WithoutFileReadsStandardInput) {
  const Outcome piped = Run("--output snr", "high,low\n2,1\n");
  EXPECT_EQ(piped.status, 0) << piped.err;
  EXPECT_EQ(piped.out, "high,low,snr\n2,1,\n");
  EXPECT_EQ(piped.err,
            "cycleperiod: standard input: no time column: rows measured in file order; name it "
            "with --time-column\n"
            "cycleperiod: standard input: no bar has a value yet: the first value needs 8 bars, "
            "and the file has 1\n");

  const Outcome sample = Run("--sample", "high,low\n2,1\n");
  EXPECT_EQ(sample.status, 0) << sample.err;
  EXPECT_EQ(sample.out.rfind("date,high,low,smooth-period\n2004-08-19,104.06,95.96,\n", 0), 0U);
  EXPECT_EQ(std::count(sample.out.begin(), sample.out.end(), '\n'), 1048);
  EXPECT_EQ(sample.err, "");

  Write("a.csv", "high,low\n2,1\n");
  for (const char* args : {"--sample a.csv", "--sample -"}) {
    const Outcome both = Run(args);
    EXPECT_EQ(both.status, 2) << args;
    EXPECT_EQ(both.err,
              "cycleperiod: --sample reads the bundled sample: give it without a FILE (see "
              "--help)\n")
        << args;
    EXPECT_EQ(both.out, "") << args;
  }

  // A terminal: standard input is a pseudo-terminal that never sends a
  // byte, so a host that read it would wait until the timeout.
  const int terminal = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(terminal, 0);
  ASSERT_EQ(grantpt(terminal), 0);
  ASSERT_EQ(unlockpt(terminal), 0);
  const std::string name = ptsname(terminal);
  Shell("timeout 10 \"$CLI\" --all -o out.csv < " + name + "; echo $? > status.txt");
  close(terminal);
  EXPECT_EQ(Slurp(dir_ / "status.txt"), "2\n");
  EXPECT_EQ(Slurp(dir_ / "stderr.txt"),
            "cycleperiod: no FILE given, and standard input is a terminal: name a CSV file of "
            "price bars, pipe one in, or use --sample for the bundled sample (see --help)\n");
  EXPECT_EQ(Files(), (std::vector<std::string>{"a.csv", "status.txt"}));
}

// The rows of `csv` whose field `column` is `value`, that field taken out.
std::string RowsWith(const std::string& csv, std::size_t column, const std::string& value) {
  std::string rows;
  for (const std::string& line : Split(csv, '\n')) {
    std::vector<std::string> fields = Split(line, ',');
    if (fields.size() <= column || fields[column] != value) continue;
    fields.erase(fields.begin() + static_cast<std::ptrdiff_t>(column));
    std::string row;
    for (const std::string& f : fields) row += (row.empty() ? "" : ",") + f;
    rows += row + "\n";
  }
  return rows;
}

// Bars of several symbols over the same days: a long table sorted by time
// (symbols interleaved), the same rows sorted by symbol (contiguous), and
// one file per symbol.
struct Market {
  std::string interleaved = "Symbol,High,Low,Date\n";
  std::string contiguous = "Symbol,High,Low,Date\n";
  std::map<std::string, std::string> alone;
};

Market MakeMarket(const std::vector<std::string>& symbols, int days) {
  Market m;
  std::map<std::string, std::string> rows;
  for (int day = 0; day < days; ++day) {
    for (std::size_t s = 0; s < symbols.size(); ++s) {
      if ((day + static_cast<int>(s)) % 9 == 4) continue;  // not every symbol every day
      const double k = static_cast<double>(s);
      const double median = 40 + 10 * k + 3 * std::sin(day * (0.25 + 0.05 * k));
      std::string prices;
      AppendFloat(prices, static_cast<float>(median + 0.5));
      prices += ',';
      AppendFloat(prices, static_cast<float>(median - 0.5));
      const std::string date = "2024-" + std::to_string(100 + day / 28 + 1).substr(1) + "-" +
                               std::to_string(100 + day % 28 + 1).substr(1);
      m.interleaved += symbols[s] + "," + prices + "," + date + "\n";
      rows[symbols[s]] += symbols[s] + "," + prices + "," + date + "\n";
      m.alone[symbols[s]] += prices + "," + date + "\n";
    }
  }
  for (const auto& [symbol, text] : rows) m.contiguous += text;
  for (auto& [symbol, text] : m.alone) text = "High,Low,Date\n" + text;
  return m;
}

// Each symbol of a long table, interleaved or contiguous, gets the rows of
// its own file; the time comes first and the symbol second; one chart per
// symbol, named by it.
TEST_F(Cli, LongTablesBySymbol) {
  const Market market = MakeMarket({"AAPL", "BRK/B", "X"}, 200);
  Write("interleaved.csv", market.interleaved);
  Write("contiguous.csv", market.contiguous);
  const Outcome interleaved = Run("--by symbol --all interleaved.csv --plot-dir charts");
  ASSERT_EQ(interleaved.status, 0) << interleaved.err;
  const Outcome contiguous = Run("--by SYMBOL --all contiguous.csv");
  ASSERT_EQ(contiguous.status, 0) << contiguous.err;
  std::string header = "Date,Symbol,high,low";
  for (const SeriesInfo& info : AllSeries) header += std::string(",") + info.name;
  EXPECT_EQ(Split(interleaved.out, '\n')[0], header);
  for (const auto& [symbol, text] : market.alone) {
    Write("alone.csv", text);
    const Outcome alone = Run("--all alone.csv");
    ASSERT_EQ(alone.status, 0) << alone.err;
    const std::string expected = alone.out.substr(alone.out.find('\n') + 1);
    EXPECT_EQ(RowsWith(interleaved.out, 1, symbol), expected) << symbol;
    EXPECT_EQ(RowsWith(contiguous.out, 1, symbol), expected) << symbol;
  }
  // The rows keep the input's order.
  std::vector<std::string> dates;
  for (const std::string& line : Split(interleaved.out, '\n')) dates.push_back(line.substr(0, 10));
  EXPECT_TRUE(std::is_sorted(dates.begin() + 1, dates.end() - 1));
  std::vector<std::string> charts;
  for (const auto& entry : fs::directory_iterator(dir_ / "charts"))
    charts.push_back(entry.path().filename().string());
  std::sort(charts.begin(), charts.end());
  EXPECT_EQ(charts, (std::vector<std::string>{"AAPL.svg", "BRK%2FB.svg", "X.svg"}));
  EXPECT_NE(Slurp(dir_ / "charts" / "BRK%2FB.svg").find("Dominant cycle of interleaved.csv BRK/B"),
            std::string::npos);
}

// What goes wrong in a long table names the line, the column and the
// symbol; the order of time stamps is each symbol's own.
TEST_F(Cli, LongTableErrorsNameTheSymbol) {
  struct Case {
    const char* args;
    const char* input;
    const char* message;
  };
  const Case cases[] = {
      {"--by sym -", "date,sym,high,low\n2024-01-02,A,2,1\n2024-01-02,B,x,1\n",
       "cycleperiod: standard input line 3, symbol 'B', column 'high': 'x' is not a number "
       "(--high-column names another column)\n"},
      {"--by sym -", "date,sym,high,low\n2024-01-02,A,2,1\n2024-01-02,,2,1\n",
       "cycleperiod: standard input line 3, column 'sym': the symbol is empty (--by names the "
       "symbol column)\n"},
      {"--by sym -", "date,high,low\n2024-01-02,2,1\n",
       "cycleperiod: standard input: no column named 'sym'; columns found: date, high, low; name "
       "the column with --by\n"},
      {"--by high -", "date,high,low\n2024-01-02,2,1\n",
       "cycleperiod: standard input: the symbol column 'high' is a price column (--by names the "
       "symbol column)\n"},
      {"--by date -", "date,high,low\n2024-01-02,2,1\n",
       "cycleperiod: standard input: the symbol column 'date' is the time column (name another "
       "with --by or --time-column)\n"},
      {"--by sym -", "date,sym,high,low\n2024-01-02,A,2,1\n2024-01-03,B,2,1\n2024-01-01,B,2,1\n",
       "cycleperiod: standard input, symbol 'B': the time stamps decrease ('2024-01-03' on line "
       "3, then '2024-01-01' on line 4), so the file is newest first: --newest-first measures it "
       "oldest first\n"},
  };
  for (const Case& c : cases) {
    const Outcome o = Run(c.args, c.input);
    EXPECT_EQ(o.status, 1) << c.args;
    EXPECT_EQ(o.err, c.message) << c.input;
  }
  // Contiguous symbols start over in time; newest-first tables too.
  const Outcome o =
      Run("--by sym --newest-first -",
          "date,sym,high,low\n2024-01-03,A,2,1\n2024-01-02,A,3,1\n2024-01-05,B,2,1\n");
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.out,
            "date,sym,high,low,smooth-period\n2024-01-03,A,2,1,\n2024-01-02,A,3,1,\n"
            "2024-01-05,B,2,1,\n");
}

// Options that do not go together are refused before anything is read.
TEST_F(Cli, OptionsForManyInputsAreChecked) {
  struct Case {
    const char* args;
    const char* message;
  };
  const Case cases[] = {
      {"a.csv b.csv", "cycleperiod: several inputs need --out-dir (see --help)\n"},
      {"--out-dir out -o x.csv a.csv",
       "cycleperiod: -o and --out-dir exclude each other (see --help)\n"},
      {"--by sym --plot c.svg a.csv",
       "cycleperiod: --plot draws one chart: with several inputs or --by, use --plot-dir (see "
       "--help)\n"},
      {"--plot-format png a.csv", "cycleperiod: --plot-format needs --plot-dir (see --help)\n"},
      {"--by sym --last 5 a.csv",
       "cycleperiod: --last, --from and --to take one input, without --by and --follow (see "
       "--help)\n"},
      {"--plot-format gif --plot-dir d a.csv",
       "cycleperiod: --plot-format: must be 'svg', 'png' or 'html' (see --help)\n"},
      {"--follow --newest-first a.csv",
       "cycleperiod: --follow reads one input oldest first, and writes no chart and no --out-dir "
       "(see --help)\n"},
      {"--follow a.csv --plot c.svg",
       "cycleperiod: --follow reads one input oldest first, and writes no chart and no --out-dir "
       "(see --help)\n"},
      {"--out-dir out -",
       "cycleperiod: standard input has no name for --out-dir or --plot-dir (see --help)\n"},
      {"--out-dir out a.csv sub/a.csv",
       "cycleperiod: 'a.csv' and 'sub/a.csv' would both be written to 'out/a.csv' (see --help)\n"},
      {"--plot-dir out --out-dir out a.csv a.svg",
       "cycleperiod: 'a.csv' and 'a.svg' would both be written to 'out/a.svg' (see --help)\n"},
      {"--out-dir . a.csv b.csv",
       "cycleperiod: './a.csv' is an input file; it would be overwritten (see --help)\n"},
      {"--jobs 0 a.csv", "cycleperiod: --jobs: Value 0 not in range 1 to 1024 (see --help)\n"},
  };
  Write("a.csv", "high,low\n2,1\n");
  Write("b.csv", "high,low\n2,1\n");
  Write("a.svg", "high,low\n2,1\n");
  fs::create_directory(dir_ / "sub");
  Write("sub/a.csv", "high,low\n2,1\n");
  for (const Case& c : cases) {
    const Outcome o = Run(c.args);
    EXPECT_EQ(o.status, 2) << c.args;
    EXPECT_EQ(o.err, c.message) << c.args;
    EXPECT_EQ(o.out, "") << c.args;
    EXPECT_EQ(Files(), (std::vector<std::string>{"a.csv", "a.svg", "b.csv", "sub"})) << c.args;
  }
}

// Several inputs, each measured on its own into the output folder; a bad
// row in one leaves every output as it was, and no temporary file.
TEST_F(Cli, SeveralInputsEveryOutputOrNone) {
  const Market market = MakeMarket({"A", "B", "C"}, 120);
  for (const auto& [symbol, text] : market.alone) Write(symbol + ".csv", text);
  const Outcome o = Run("--all --out-dir out --plot-dir charts --jobs 2 A.csv B.csv C.csv");
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.out, "");
  for (const char* name : {"A", "B", "C"}) {
    EXPECT_EQ(Slurp(dir_ / "out" / (name + ".csv"s)), Run("--all "s + name + ".csv").out) << name;
    EXPECT_NE(Slurp(dir_ / "charts" / (name + ".svg"s)).find("<svg"), std::string::npos) << name;
  }

  // The other formats, one chart per symbol of a long table.
  Write("long.csv", market.interleaved);
  for (const char* format : {"png", "html"}) {
    const Outcome charts = Run("--by symbol --plot-dir "s + format + " --plot-format " + format +
                               " long.csv -o long-out.csv");
    ASSERT_EQ(charts.status, 0) << charts.err;
    for (const char* name : {"A", "B", "C"}) {
      const std::string chart = Slurp(dir_ / format / (name + "."s + format));
      EXPECT_EQ(chart.substr(0, 4), format == "png"s ? "\x89PNG" : "<!DO") << name;
    }
  }

  Write("out/A.csv", "precious A\n");
  Write("out/C.csv", "precious C\n");
  const std::string& b = market.alone.at("B");
  Write("B.csv", b + "1,oops,2025-01-01\n");
  const std::string message =
      "cycleperiod: B.csv line " + std::to_string(std::count(b.begin(), b.end(), '\n') + 1) +
      ", column 'Low': 'oops' is not a number (--low-column names another column)\n";
  for (const char* jobs : {"1", "3"}) {
    const Outcome bad =
        Run("--out-dir out --plot-dir charts --jobs "s + jobs + " A.csv B.csv C.csv");
    EXPECT_EQ(bad.status, 1) << jobs;
    EXPECT_EQ(bad.err, message) << jobs;
    EXPECT_EQ(Slurp(dir_ / "out/A.csv"), "precious A\n");
    EXPECT_EQ(Slurp(dir_ / "out/C.csv"), "precious C\n");
    for (const char* folder : {"out", "charts"}) {
      std::vector<std::string> names;
      for (const auto& entry : fs::directory_iterator(dir_ / folder))
        names.push_back(entry.path().filename().string());
      std::sort(names.begin(), names.end());
      EXPECT_EQ(names, (std::string(folder) == "out"
                            ? std::vector<std::string>{"A.csv", "B.csv", "C.csv"}
                            : std::vector<std::string>{"A.svg", "B.svg", "C.svg"}))
          << folder;
    }
  }
}

// Large inputs (stretches read on several threads, blocks measured while
// the next is read) give the same output for any number of threads: the
// plain call's values, bit for bit, across block boundaries; and the same
// error.
TEST_F(Cli, AnyNumberOfThreadsGivesTheSameOutput) {
  std::string text = "time,sym,high,low\n";
  std::map<std::string, std::pair<std::vector<float>, std::vector<float>>> bars;
  for (int i = 0; i < 400'000; ++i) {
    const std::string symbol = i < 300'000 ? "S" : "T" + std::to_string(i % 3);
    const double median = 100 + 20 * std::sin(i * 0.01) + 2 * std::sin(i * 0.9);
    auto& [high, low] = bars[symbol];
    high.push_back(static_cast<float>(median + 1));
    low.push_back(static_cast<float>(median - 1));
    text += std::to_string(1'000'000 + i) + "," + symbol + ",";
    AppendFloat(text, high.back());
    text += ',';
    AppendFloat(text, low.back());
    text += '\n';
  }
  Write("big.csv", text);
  std::map<std::string, std::string> expected;
  for (const auto& [symbol, prices] : bars) {
    const auto& [high, low] = prices;
    std::vector<float> period(high.size()), snr(high.size());
    const auto count = static_cast<int32_t>(high.size());
    CyclePeriod(high.data(), low.data(), SmoothPeriod, count, period.data());
    CyclePeriod(high.data(), low.data(), Snr, count, snr.data());
    for (std::size_t k = 0; k < high.size(); ++k) {
      std::string& row = expected[symbol];
      if (k >= CYCLEPERIOD_WARM_UP_BARS) {
        AppendFloat(row, period[k]);
        row += ',';
        AppendFloat(row, snr[k]);
      } else {
        row += ',';
      }
      row += '\n';
    }
  }
  std::string first;
  for (const char* jobs : {"1", "2", "8"}) {
    const Outcome o = Run("--by sym --output smooth-period,snr --jobs "s + jobs + " big.csv");
    ASSERT_EQ(o.status, 0) << o.err;
    if (first.empty()) {
      first = o.out;
      std::map<std::string, std::string> values;
      for (const std::string& line : Split(o.out, '\n')) {
        const std::vector<std::string> f = Split(line, ',');
        if (f.size() == 6 && f[0] != "time") values[f[1]] += f[4] + "," + f[5] + "\n";
      }
      EXPECT_TRUE(values == expected);
    }
    EXPECT_TRUE(o.out == first) << jobs;
  }
  // A short row near the end.
  const std::size_t at = text.rfind('\n', text.size() - 3000) + 1;
  text.insert(at, "1,S,2\n");
  Write("big.csv", text);
  const std::string line = std::to_string(
      std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(at), '\n') + 1);
  for (const char* jobs : {"1", "8"}) {
    const Outcome o = Run("--by sym --jobs "s + jobs + " big.csv");
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.err, "cycleperiod: big.csv line " + line + ": 3 fields where the header has 4\n")
        << jobs;
  }
}

// A child process fed through a pipe, one line at a time.
class Feed {
 public:
  explicit Feed(const std::vector<std::string>& args) {
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) throw std::runtime_error("pipe");
    pid_ = fork();
    if (pid_ == 0) {
      dup2(in[0], 0);
      dup2(out[1], 1);
      for (const int fd : {in[0], in[1], out[0], out[1]}) close(fd);
      std::vector<char*> argv;
      for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      _exit(127);
    }
    close(in[0]);
    close(out[1]);
    in_ = in[1];
    out_ = out[0];
  }
  ~Feed() {
    if (in_ >= 0) close(in_);
    close(out_);
    if (pid_ > 0) Wait();
  }

  void Send(const std::string& text) const {
    ASSERT_EQ(write(in_, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  }
  // The output until it ends with a line end, waiting at most two seconds.
  std::string Receive() const {
    std::string got;
    while (got.empty() || got.back() != '\n') {
      pollfd p{out_, POLLIN, 0};
      if (poll(&p, 1, 2000) <= 0) break;
      char buffer[4096];
      const ssize_t n = read(out_, buffer, sizeof buffer);
      if (n <= 0) break;
      got.append(buffer, static_cast<std::size_t>(n));
    }
    return got;
  }
  int Close() {
    close(in_);
    in_ = -1;
    return Wait();
  }

 private:
  int Wait() {
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  pid_t pid_ = -1;
  int in_ = -1, out_ = -1;
};

// Following a feed, each row is written as soon as its line has come, before
// the next is sent; a line with the time of the line before revises that bar;
// a batch run over the recorded feed gives the same rows.
TEST_F(Cli, FollowWritesEachRowAsItsLineArrives) {
  std::vector<float> high, low;
  const std::vector<std::string> lines = Split(SampleCsv(high, low), '\n');
  std::vector<std::string> feed = {lines[0] + "\n"};
  for (std::size_t i = 1; i + 1 < lines.size(); ++i) {
    feed.push_back(lines[i] + "\n");
    // The forming bar: its high revised twice, the last time to its own.
    if (i % 4 == 0) {
      std::vector<std::string> f = Split(lines[i], ',');
      f[2] = std::to_string(std::stof(f[2]) + 0.75F);
      feed.insert(feed.end() - 1, f[0] + "," + f[1] + "," + f[2] + "," + f[3] + "," + f[4] + "\n");
    }
  }
  Feed child({CYCLEPERIOD_CLI_PATH, "--follow", "--all", "-"});
  std::string recorded, followed;
  for (std::size_t k = 0; k < feed.size(); ++k) {
    recorded += feed[k];
    child.Send(feed[k]);
    const std::string got = child.Receive();
    // The header as soon as it is read, then a row for each line.
    EXPECT_EQ(std::count(got.begin(), got.end(), '\n'), 1) << k;
    followed += got;
  }
  EXPECT_EQ(child.Close(), 0);
  Write("recorded.csv", recorded);
  const Outcome batch = Run("--all recorded.csv");
  ASSERT_EQ(batch.status, 0) << batch.err;
  EXPECT_EQ(followed, batch.out);
  EXPECT_EQ(Split(batch.out, '\n').size(), feed.size() + 1);
}

// With -o the rows are appended to the file in place as they come (the
// rows an earlier run wrote kept, no header again); an interrupt keeps every
// row written; a feed read through tail -f.
TEST_F(Cli, FollowAppendsInPlaceAndKeepsRowsOnInterrupt) {
  Write("live.csv", "date,high,low\n2024-01-01,3,2\n");
  Write("out.csv", "date,high,low,smooth-period\n2024-01-01,3,2,\n");
  const auto inode = [this] {
    struct stat s {};
    stat((dir_ / "out.csv").c_str(), &s);
    return s.st_ino;
  };
  const ino_t before = inode();
  const std::string script =
      "set -m\n"
      "tail -n +1 -f live.csv | \"$CLI\" --follow - -o out.csv &\n"
      "wait_rows() { for i in $(seq 100); do [ $(wc -l < out.csv) -ge $1 ] && return; "
      "sleep 0.05; done; }\n"
      "echo 2024-01-02,4,2 >> live.csv; wait_rows 3\n"
      "echo 2024-01-02,5,2 >> live.csv; wait_rows 4\n"
      "kill -INT %1; wait %1; echo $? > status.txt\n";
  Shell(script);
  EXPECT_EQ(Slurp(dir_ / "out.csv"),
            "date,high,low,smooth-period\n2024-01-01,3,2,\n2024-01-02,4,2,\n2024-01-02,5,2,\n");
  EXPECT_EQ(inode(), before);
  EXPECT_EQ(Slurp(dir_ / "status.txt"), std::to_string(128 + SIGINT) + "\n");
  EXPECT_EQ(Files(), (std::vector<std::string>{"live.csv", "out.csv", "status.txt"}));
}
// Bars of a cycle, a day apart from 2023-01-01 (UTC), each time written by
// `stamp` from its seconds since 1970; newest first when asked.
std::string StampedCsv(const std::function<std::string(std::int64_t)>& stamp, int bars,
                       bool newestFirst = false) {
  std::vector<std::string> rows;
  for (int l = 0; l < bars; ++l) {
    const double median = 50 + 0.1 * l + 2 * std::sin(l * 0.35);
    std::string row = stamp(1672531200 + std::int64_t{86400} * l) + ",";
    AppendFloat(row, static_cast<float>(median + 0.6 + 0.3 * std::cos(l * 1.7)));
    row += ',';
    AppendFloat(row, static_cast<float>(median - 0.6));
    rows.push_back(row + "\n");
  }
  if (newestFirst) std::reverse(rows.begin(), rows.end());
  std::string text = "Date,High,Low\n";
  for (const std::string& row : rows) text += row;
  return text;
}

std::string Strftime(const char* format, std::int64_t seconds) {
  const std::time_t t = static_cast<std::time_t>(seconds);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char text[64];
  std::strftime(text, sizeof text, format, &tm);
  return text;
}

// The series column of a run's CSV, row by row.
std::vector<std::string> LastColumn(const std::string& csv) {
  std::vector<std::string> values;
  for (const std::string& row : Split(csv, '\n')) values.push_back(row.substr(row.rfind(',') + 1));
  return values;
}

// Every form a source writes gives the values of the ISO file, oldest first
// or newest first; a newest-first file read without --newest-first is
// refused naming it, never measured backwards.
TEST_F(Cli, StampsOfEveryFormAreReadAndOrdered) {
  const auto iso = [](std::int64_t t) { return Strftime("%Y-%m-%d", t); };
  Write("iso.csv", StampedCsv(iso, 60));
  const std::vector<std::string> expected = LastColumn(Run("iso.csv").out);
  ASSERT_EQ(expected.size(), 62U);
  const std::function<std::string(std::int64_t)> forms[] = {
      [](std::int64_t t) { return Strftime("%Y.%m.%d", t); },
      [](std::int64_t t) { return Strftime("%Y%m%d 093000", t); },
      [](std::int64_t t) { return Strftime("%d.%m.%Y 14:00:00.000", t); },
      [](std::int64_t t) { return Strftime("%m/%d/%Y", t); },
      [](std::int64_t t) { return Strftime("%d/%m/%Y", t); },
      [](std::int64_t t) { return "\"" + Strftime("%b %d, %Y", t) + "\""; },
      [](std::int64_t t) { return Strftime("%d-%b-%Y", t); },
      [](std::int64_t t) { return Strftime("%d %B %Y", t); },
      [](std::int64_t t) { return std::to_string(t * 1000); },
      [](std::int64_t t) { return std::to_string(t) + ".5"; },
      [](std::int64_t t) { return Strftime("%Y-%m-%d %H:%M GMT+0200", t + 7200); },
  };
  for (const auto& form : forms) {
    const std::string example = form(1672531200);
    SCOPED_TRACE(example);
    Write("old.csv", StampedCsv(form, 60));
    Write("new.csv", StampedCsv(form, 60, true));
    const Outcome old = Run("old.csv");
    ASSERT_EQ(old.status, 0) << old.err;
    EXPECT_EQ(LastColumn(old.out), expected);
    const Outcome newest = Run("--newest-first new.csv");
    ASSERT_EQ(newest.status, 0) << newest.err;
    std::vector<std::string> values = LastColumn(newest.out);
    std::reverse(values.begin() + 1, values.end() - 1);
    EXPECT_EQ(values, expected);
    const Outcome backwards = Run("new.csv -o out.csv");
    EXPECT_EQ(backwards.status, 1);
    EXPECT_NE(backwards.err.find("line 3), so the file is newest first: --newest-first"),
              std::string::npos)
        << backwards.err;
    EXPECT_FALSE(fs::exists(dir_ / "out.csv"));
  }
  // --from and --to compare the stamps as read, milliseconds too.
  Write("ms.csv", StampedCsv([](std::int64_t t) { return std::to_string(t * 1000); }, 60));
  const Outcome window = Run("ms.csv --from 2023-02-01 --to 2023-02-02");
  ASSERT_EQ(window.status, 0) << window.err;
  EXPECT_EQ(Split(window.out, '\n').size(), 4U) << window.out;
}

// Each refusal names the line and the option that fixes it.
TEST_F(Cli, StampsThatCannotBeReadOrOrderedAreRefused) {
  struct Case {
    const char* args;
    std::string text;
    const char* message;
  };
  const std::string head = "Date,High,Low\n";
  const Case cases[] = {
      {"f.csv", head + "06/07/2023,2,1\n07/07/2023,2,1\n",
       "cycleperiod: f.csv, column 'Date': every date could be day first or month first (the "
       "first, '06/07/2023' on line 2): --date-order dmy or --date-order mdy says which\n"},
      // A broken line in a followed file ends the run.
      {"--follow f.csv", head + "2023-06-30,2,1\n2023-06-3O,2,1\n",
       "cycleperiod: f.csv line 3, column 'Date': '2023-06-3O' is not a time stamp of a known "
       "form; --time-format FORMAT reads other forms (such as --time-format \"%d.%m.%Y "
       "%H:%M\")\n"},
      {"--follow f.csv", head + "06/07/2023,2,1\n",
       "cycleperiod: f.csv line 2, column 'Date': '06/07/2023' could be day first or month first, "
       "and a followed input is not looked at ahead: --date-order dmy or --date-order mdy says "
       "which\n"},
      {"f.csv", head + "2023-06-30,2,1\n2023-07-01,2,1\n2023-07-0x,2,1\n",
       "cycleperiod: f.csv line 4, column 'Date': '2023-07-0x' is not a time stamp of a known "
       "form; --time-format FORMAT reads other forms (such as --time-format \"%d.%m.%Y "
       "%H:%M\")\n"},
      // A whole stamp beside a time of day: joined, they read as nothing.
      {"f.csv", "Date,Time,High,Low\n2023-06-30 09:30,09:30,2,1\n",
       "cycleperiod: f.csv line 2, column 'Date Time': '2023-06-30 09:30 09:30' is not a time "
       "stamp of a known form; --time-format FORMAT reads other forms (such as --time-format "
       "\"%d.%m.%Y %H:%M\"); --time-column NAME reads one of the two columns alone; "
       "--time-column none measures the rows in file order, without time\n"},
      {"f.csv", head + "Q3 2023,2,1\n",
       "cycleperiod: f.csv line 2, column 'Date': 'Q3 2023' is not a time stamp of a known form; "
       "--time-format FORMAT reads other forms (such as --time-format \"%d.%m.%Y %H:%M\"); "
       "--time-column none measures the rows in file order, without time\n"},
      {"--time-format %d.%m.%Y f.csv", head + "30.06.2023,2,1\n2023-07-01,2,1\n",
       "cycleperiod: f.csv line 3, column 'Date': '2023-07-01' does not read by --time-format "
       "'%d.%m.%Y'\n"},
      // A clock set back an hour: not a newest-first file.
      {"f.csv",
       head + "2023-10-29 01:00,2,1\n2023-10-29 02:00,2,1\n2023-10-29 01:30,2,1\n" +
           "2023-10-29 02:30,2,1\n",
       "cycleperiod: f.csv: the time stamps are out of order: '2023-10-29 02:00' on line 3, then "
       "'2023-10-29 01:30' on line 4: sort the rows by time, or --time-column none measures them "
       "in file order\n"},
      {"f.csv",
       head + "2023-10-29 03:00,2,1\n2023-10-29 02:00,2,1\n2023-10-29 02:30,2,1\n" +
           "2023-10-29 01:30,2,1\n",
       "cycleperiod: f.csv: the time stamps are out of order: '2023-10-29 03:00' on line 2, then "
       "'2023-10-29 02:00' on line 3: sort the rows by time, or --time-column none measures them "
       "in file order\n"},
      // Newest first up to a row out of place: that row is named.
      {"f.csv",
       head + "2023-07-03,2,1\n2023-07-02,2,1\n2023-07-01,2,1\n2023-07-04,2,1\n2023-06-30,2,1\n",
       "cycleperiod: f.csv: the time stamps are out of order: '2023-07-01' on line 4, then "
       "'2023-07-04' on line 5: sort the rows by time, or --time-column none measures them in file "
       "order\n"},
      {"--date-order ymd f.csv", head,
       "cycleperiod: --date-order: must be 'dmy' or 'mdy' (see --help)\n"},
      {"--time-format %H:%M f.csv", head,
       "cycleperiod: --time-format: '%H:%M': it names no year, month and day (%Y or %y, %m or %b, "
       "%d; or %s) (see --help)\n"},
  };
  for (const Case& c : cases) {
    Write("f.csv", c.text);
    fs::remove(dir_ / "out.csv");
    const Outcome o = Run(std::string(c.args) + " -o out.csv");
    EXPECT_NE(o.status, 0) << c.args;
    EXPECT_EQ(o.err, c.message) << c.args;
    if (std::string(c.args).find("--follow") == std::string::npos) {
      EXPECT_FALSE(fs::exists(dir_ / "out.csv")) << c.args;
    }
  }
  // A followed file refused at its first row leaves no output behind.
  Write("f.csv", head + "06/07/2023,2,1\n");
  fs::remove(dir_ / "out.csv");
  EXPECT_EQ(Run("--follow f.csv -o out.csv").status, 1);
  EXPECT_FALSE(fs::exists(dir_ / "out.csv"));
}

// The column decides: a day above 12 anywhere, or --date-order; --time-column
// none measures without time; repeated stamps are counted once on standard
// error; a leap second is a bar of its own.
TEST_F(Cli, StampColumnsAreDecidedAsAWhole) {
  const std::string head = "Date,High,Low\n";
  Write("late.csv", head + "06/07/2023,3,2\n07/07/2023,4,2\n15/07/2023,5,2\n");
  const Outcome late = Run("--from 2023-07-07 late.csv");
  ASSERT_EQ(late.status, 0) << late.err;
  EXPECT_EQ(late.out, "Date,high,low,smooth-period\n07/07/2023,4,2,\n15/07/2023,5,2,\n");
  // Month first, as the last row says: June 7, July 6, July 13.
  const Outcome piped =
      Run("--from 2023-07-06 -", head + "06/07/2023,3,2\n07/06/2023,4,2\n" + "07/13/2023,5,2\n");
  ASSERT_EQ(piped.status, 0) << piped.err;
  EXPECT_EQ(piped.out, "Date,high,low,smooth-period\n07/06/2023,4,2,\n07/13/2023,5,2,\n");
  // Day first, as only the last of some megabytes of rows says.
  std::string far = head;
  for (int year = 1990; year < 2024; ++year) {
    for (int month = 1; month <= 12; ++month) {
      for (int day = 1; day <= 12; ++day) {
        for (int hour = 0; hour < 24; ++hour) {
          char row[64];
          std::snprintf(row, sizeof row, "%02d/%02d/%d %02d:00,%d,99\n", day, month, year, hour,
                        100 + hour % 7);
          far += row;
        }
      }
    }
  }
  far += "13/01/2024 00:00,101,99\n";
  ASSERT_GT(far.size(), 2 * BlockReader::BlockSize);
  Write("far.csv", far);
  const Outcome told = Run("--date-order dmy --jobs 4 far.csv");
  ASSERT_EQ(told.status, 0) << told.err;
  const Outcome found = Run("--jobs 4 -", far);
  ASSERT_EQ(found.status, 0) << found.err;
  EXPECT_TRUE(found.out == told.out);
  Write("even.csv", head + "01/02/2023,3,2\n02/02/2023,4,2\n");
  const Outcome dmy = Run("--date-order dmy --to 2023-02-01 even.csv");
  ASSERT_EQ(dmy.status, 0) << dmy.err;
  EXPECT_EQ(dmy.out, "Date,high,low,smooth-period\n01/02/2023,3,2,\n");
  const Outcome mdy = Run("--date-order mdy --to 2023-01-31 even.csv");
  ASSERT_EQ(mdy.status, 0) << mdy.err;
  EXPECT_EQ(mdy.out, "Date,high,low,smooth-period\n01/02/2023,3,2,\n");

  Write("words.csv", head + "Q1,3,2\nQ2,4,2\n");
  const Outcome none = Run("--time-column none words.csv");
  ASSERT_EQ(none.status, 0) << none.err;
  EXPECT_EQ(none.out, "high,low,smooth-period\n3,2,\n4,2,\n");
  EXPECT_EQ(none.err.find("no time column"), std::string::npos) << none.err;

  // An hour repeated by a change of local time revises bars, and says so.
  std::string repeated = head;
  for (const char* hour : {"00", "01", "02", "02", "03", "03", "04", "05", "06", "07", "08"})
    repeated += "2023-10-29 " + std::string(hour) + ":00,3,2\n";
  Write("repeated.csv", repeated);
  const Outcome revised = Run("repeated.csv");
  ASSERT_EQ(revised.status, 0) << revised.err;
  EXPECT_EQ(revised.err,
            "cycleperiod: repeated.csv: 2 rows have the time stamp of the row before and revised "
            "its bar (the first on line 5)\n");

  // Eight bars around a leap second: eight places, no revision.
  std::string leap = head;
  for (const char* second : {"55", "56", "57", "58", "59", "60"})
    leap += "2016-12-31 23:59:" + std::string(second) + ",3,2\n";
  leap += "2017-01-01 00:00:00,3,2\n2017-01-01 00:00:01,3,2\n";
  Write("leap.csv", leap);
  const Outcome leapt = Run("--output phase leap.csv");
  ASSERT_EQ(leapt.status, 0) << leapt.err;
  EXPECT_EQ(leapt.err, "");
  const std::vector<std::string> rows = Split(leapt.out, '\n');
  ASSERT_EQ(rows.size(), 10U);
  EXPECT_NE(rows[8].substr(rows[8].rfind(',')), ",") << leapt.out;  // the eighth bar has a value
}

}  // namespace
}  // namespace cycleperiod::cli

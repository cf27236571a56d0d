// The command-line host end to end: the built program on small files.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "cycleperiod.h"
#include "measure/series.h"
#include "write/csv_writer.h"

namespace cycleperiod::cli {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

struct Outcome {
  int status;
  std::string out;
  std::string err;
};

std::string Slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<std::string> Split(const std::string& text, char at) {
  std::vector<std::string> parts;
  std::string part;
  std::istringstream in(text);
  while (std::getline(in, part, at)) parts.push_back(part);
  if (!text.empty() && text.back() == at) parts.emplace_back();
  return parts;
}

class Cli : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::path(CYCLEPERIOD_TEST_WORK_DIR) /
           ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }

  fs::path Write(const std::string& name, const std::string& text) {
    std::ofstream(dir_ / name, std::ios::binary) << text;
    return dir_ / name;
  }

  // Runs the program in the work folder; `args` are fixed texts of the tests.
  Outcome Run(const std::string& args, const std::string& input = "") {
    std::string command = "cd '" + dir_.string() + "' && '" CYCLEPERIOD_CLI_PATH "' " + args;
    if (!input.empty()) command += " < '" + Write("stdin.txt", input).string() + "'";
    command += " > stdout.txt 2> stderr.txt";
    const int raw = std::system(command.c_str());
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, Slurp(dir_ / "stdout.txt"),
            Slurp(dir_ / "stderr.txt")};
  }

  // Runs a bash script in the work folder, with $CLI naming the program;
  // returns its exit status.
  int Shell(const std::string& script) {
    Write("script.sh", script);
    const std::string command = "cd '" + dir_.string() +
                                "' && CLI='" CYCLEPERIOD_CLI_PATH
                                "' bash script.sh > stdout.txt 2> stderr.txt";
    const int raw = std::system(command.c_str());
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  }

  // The files in the work folder, apart from the captured streams.
  std::vector<std::string> Files() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_)) {
      const std::string name = entry.path().filename().string();
      if (name != "stdout.txt" && name != "stderr.txt" && name != "stdin.txt" &&
          name != "script.sh")
        names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  fs::path dir_;
};

// Sixty bars of a cycle with a trend, printed the way the host prints.
std::string SampleCsv(std::vector<float>& high, std::vector<float>& low) {
  std::string text = "Date,Open,High,Low,Close\n";
  for (int l = 0; l < 60; ++l) {
    const double median = 50 + 0.1 * l + 2 * std::sin(l * 0.35);
    high.push_back(static_cast<float>(median + 0.6 + 0.3 * std::cos(l * 1.7)));
    low.push_back(static_cast<float>(median - 0.6));
    text += "2024-03-" + std::to_string(l) + ",0,";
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
      EXPECT_EQ(fields[0], "2024-03-" + std::to_string(bar));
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
      {"--time-column Session -", "date,Session,high,low\nx,s1,3,2\n",
       "Session,high,low,smooth-period\ns1,3,2,\n"},
      {"--decimal-comma -", "high,low\n\"3,5\",2\n", "high,low,smooth-period\n3.5,2,\n"},
      {"--missing skip -", "date,high,low\nd1,2,1\nd2,,1\nd3,nan,5\n",
       "date,high,low,smooth-period\nd1,2,1,\nd2,,1,\nd3,,5,\n"},
      {"--newest-first -", "date,high,low\n2024-01-03,3,2\n2024-01-02,5,4\n",
       "date,high,low,smooth-period\n2024-01-03,3,2,\n2024-01-02,5,4,\n"},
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
      holed += "2024-04-" + std::to_string(k) + (k % 2 ? ",0,,1,0\n" : ",0,nan,inf,0\n");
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
    if (row.rfind("2024-04-", 0) == 0) {
      // Missing prices and every series empty; a valid low price kept.
      const bool odd = (row[8] - '0') % 2 == 1;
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
       "cycleperiod: standard input: no column named 'high'; columns found: date, open, close\n"},
      {"-", "date,high,low\n1,2,1\n2,x,1\n", 1,
       "cycleperiod: standard input line 3, column 'high': 'x' is not a number\n"},
      {"-", "", 1, "cycleperiod: standard input: the input is empty\n"},
      {"--output foo -", "", 2,
       "cycleperiod: --output: unknown series 'foo'; the names are smooth-period, in-phase, "
       "quadrature, "
       "snr, inst-period, delta-phase, phase, phase-ratio, abs-phase-ratio, phase-angle (see "
       "--help)\n"},
      {"--bogus -", "", 2,
       "cycleperiod: The following argument was not expected: --bogus (see --help)\n"},
      {"--missing maybe -", "", 2,
       "cycleperiod: --missing: must be 'raise' or 'skip' (see --help)\n"},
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
    text += bar == 900'000 ? "d,oops,1\n" : "d," + std::to_string(100 + bar % 7) + ",99\n";
  }
  Write("million.csv", text);
  Write("out.csv", "precious\n");
  Write("chart.svg", "<svg/>\n");
  const Outcome o = Run("million.csv -o out.csv --plot chart.svg");
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.err, "cycleperiod: million.csv line 900001, column 'high': 'oops' is not a number\n");
  EXPECT_EQ(Slurp(dir_ / "out.csv"), "precious\n");
  EXPECT_EQ(Slurp(dir_ / "chart.svg"), "<svg/>\n");
  EXPECT_EQ(Files(), (std::vector<std::string>{"chart.svg", "million.csv", "out.csv"}));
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
  // write anything.
  Write("out.csv", "old\n");
  fs::permissions(dir_ / "out.csv", P::owner_read | P::group_read | P::others_read);
  fs::permissions(dir_, P::all);
  const std::string as =
      geteuid() == 0 ? "setpriv --reuid=65534 --regid=65534 --clear-groups " : "";
  EXPECT_EQ(Shell(as + "\"$CLI\" prices.csv -o out.csv"), 1);
  EXPECT_EQ(Slurp(dir_ / "stderr.txt"), "cycleperiod: cannot write 'out.csv': Permission denied\n");
  EXPECT_EQ(Slurp(dir_ / "out.csv"), "old\n");
  EXPECT_EQ(Files(), (std::vector<std::string>{"out.csv", "prices.csv"}));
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

// A Latin-1 file name and dates still give a well-formed chart.
TEST_F(Cli, ChartOfLatin1TextIsWellFormed) {
  if (std::system("command -v xmllint > /dev/null 2>&1") != 0) GTEST_SKIP() << "no xmllint";
  std::string text = "Date,High,Low\n";
  for (int l = 1; l <= 20; ++l) text += std::to_string(l) + " f\xE9vr.\x01,3,2\n";
  Write("caf\xE9.csv", text);
  EXPECT_EQ(Shell("\"$CLI\" caf*.csv -o out.csv --plot chart.svg && xmllint --noout chart.svg"), 0)
      << Slurp(dir_ / "stderr.txt");
}

TEST_F(Cli, HelpAndVersion) {
  const Outcome help = Run("--help");
  EXPECT_EQ(help.status, 0);
  for (const char* option : {"--plot", "--missing raise|skip", "--newest-first", "--decimal-comma",
                             "--time-column NAME"})
    EXPECT_NE(help.out.find(option), std::string::npos) << option;
  // Each name stands alone, with its description after a gap.
  EXPECT_NE(help.out.find("\n  FILE    "), std::string::npos);
  EXPECT_EQ(help.out.find("FILE FILE"), std::string::npos);
  EXPECT_EQ(help.out.find("Excludes"), std::string::npos);
  const Outcome version = Run("--version");
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out.rfind("cycleperiod ", 0), 0U);
}

}  // namespace
}  // namespace cycleperiod::cli

// The command-line host end to end: the built program on small files.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <charconv>
#include <cmath>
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

  // The files in the work folder, apart from the captured streams.
  std::vector<std::string> Files() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_)) {
      const std::string name = entry.path().filename().string();
      if (name != "stdout.txt" && name != "stderr.txt" && name != "stdin.txt")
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

TEST_F(Cli, StandardInputAndChosenSeries) {
  const Outcome o = Run("--output snr,phase - ", "high;low\n2;1\n3;1\n");
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.out, "high,low,snr,phase\n2,1,,\n3,1,,\n");
}

TEST_F(Cli, ColumnsAndDelimiterByOption) {
  Write("quotes.tsv", "Time\tAsk\tBid\n09:30\t2\t1\n09:31\t3\t1\n");
  const Outcome o =
      Run("--delimiter tab --high-column ask --low-column BID --output in-phase quotes.tsv");
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.out, "Time,high,low,in-phase\n09:30,2,1,\n09:31,3,1,\n");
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

TEST_F(Cli, HelpAndVersion) {
  const Outcome help = Run("--help");
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("--plot"), std::string::npos);
  const Outcome version = Run("--version");
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out.rfind("cycleperiod ", 0), 0U);
}

}  // namespace
}  // namespace cycleperiod::cli

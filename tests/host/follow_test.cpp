// Following a growing file with the built program: a run stopped and
// started again goes on from its output, and a file truncated in place or
// replaced under its name is read again from its start. Every wait is
// bounded; the rows written, not the time they took, are checked.
#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "cli_fixture.h"

namespace cycleperiod::cli {
namespace {

namespace fs = std::filesystem;

// Rows `first` to `last` (from 0) of a cycle with a trend, a minute apart:
// row 12 is revised by the row after it, and row 20 has no high.
std::string Rows(int first, int last) {
  std::string text;
  for (int l = first; l <= last; ++l) {
    const double median = 50 + 0.1 * l + 2 * std::sin(l * 0.35);
    char row[96];
    std::snprintf(row, sizeof row, "2024-03-01 %02d:%02d,%.3f,%.3f\n", l / 60, l % 60,
                  median + 0.6 + 0.3 * std::cos(l * 1.7), median - 0.6);
    text += row;
    if (l == 12) {
      std::snprintf(row, sizeof row, "2024-03-01 00:12,%.3f,%.3f\n", median + 1.5, median - 0.6);
      text += row;
    }
    if (l == 20) text += "2024-03-01 00:20:30,,49\n";
  }
  return text;
}

const std::string Header = "time,high,low\n";

// What a run over the whole of `input`, not following, writes.
std::string Batch(const Cli& cli, const std::string& input) {
  cli.Write("all.csv", input);
  const Outcome batch = cli.Run("--missing skip all.csv -o batch.csv");
  EXPECT_EQ(batch.status, 0) << batch.err;
  return cli.Slurp("batch.csv");
}

// Stopped and started again, the run writes each row once: the rows its
// output holds (an unfinished last one cut off) stand for the input's first
// rows, revision and skipped row included, which are measured again.
TEST_F(Cli, FollowRestartGoesOnFromTheOutput) {
  const std::vector<std::string> follow = {"--follow", "--missing", "skip",
                                           "live.csv", "-o",        "out.csv"};
  Write("live.csv", Header + Rows(0, 29));
  Start(follow);
  ASSERT_TRUE(WaitForLines("out.csv", 1 + 32));
  EXPECT_EQ(Stop(), 128 + SIGINT);
  Append("out.csv", "2024-03-01 00:30,5");  // as a full disk leaves it
  Append("live.csv", Rows(30, 59));
  Start(follow);
  ASSERT_TRUE(WaitForLines("out.csv", 1 + 62));
  EXPECT_EQ(Stop(), 128 + SIGINT);
  EXPECT_EQ(Slurp("out.csv"), Batch(*this, Header + Rows(0, 59)));
  EXPECT_EQ(Slurp("err.txt"),
            "cycleperiod: 'out.csv' ends in an unfinished row (18 bytes), cut off before the next "
            "row is written\n");
}

// A restart that cannot go on from the output ends at once, the output as
// it was.
TEST_F(Cli, FollowRestartThatDoesNotMatchTheOutputIsRefused) {
  struct Case {
    std::vector<std::string> args;
    std::string input;
    int status;
    std::string message;
  };
  std::string changed = Rows(0, 29);
  changed.replace(changed.rfind(',') + 1, 6, "45.125");
  const Case cases[] = {
      {{"--all"},
       Header + Rows(0, 29),
       2,
       "cycleperiod: 'out.csv' has the columns 'time,high,low,smooth-period', but this run writes "
       "'time,high,low,smooth-period,in-phase,quadrature,snr,inst-period,delta-phase,phase,"
       "phase-ratio,abs-phase-ratio,phase-angle': follow with the options that wrote it, or "
       "write to a new file (see --help)\n"},
      {{},
       Header + changed,
       1,
       "cycleperiod: 'out.csv' row 32 '2024-03-01 00:29,52.344,50.973,13.02002' is not "
       "live.csv row 32 '2024-03-01 00:29,52.344,45.125' (line 33): the output was written from "
       "other rows (write to a new file to start over)\n"},
      {{},
       Header + Rows(0, 19),
       1,
       "cycleperiod: 'out.csv' holds 32 rows, but live.csv has only 21: it no longer holds the "
       "rows they were written from (write to a new file to start over)\n"},
  };
  Write("live.csv", Header + Rows(0, 29));
  Start({"--follow", "--missing", "skip", "live.csv", "-o", "out.csv"});
  ASSERT_TRUE(WaitForLines("out.csv", 1 + 32));
  EXPECT_EQ(Stop(), 128 + SIGINT);
  const std::string written = Slurp("out.csv");
  for (const Case& c : cases) {
    Write("live.csv", c.input);
    std::vector<std::string> args = {"--follow", "--missing", "skip", "live.csv", "-o", "out.csv"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    Start(args);
    EXPECT_EQ(Wait(), c.status) << c.message;
    EXPECT_EQ(Slurp("err.txt"), c.message);
    EXPECT_EQ(Slurp("out.csv"), written);
  }
}

// A file truncated in place (with an unfinished line left behind), then one
// renamed over it: each is read from its start, its header left out, and
// the measurement goes on as over one file.
TEST_F(Cli, FollowReadsATruncatedOrReplacedFileFromItsStart) {
  Write("live.csv", Header + Rows(0, 29));
  Start({"--follow", "--missing", "skip", "live.csv", "-o", "out.csv"});
  ASSERT_TRUE(WaitForLines("out.csv", 1 + 32));
  Append("live.csv", "2024-03-01 00:30,5");
  fs::resize_file(dir_ / "live.csv", 0);
  ASSERT_TRUE(WaitFor("err.txt", [](const std::string& text) { return !text.empty(); }));
  Append("live.csv", Header + Rows(30, 39));
  ASSERT_TRUE(WaitForLines("out.csv", 1 + 42));
  Write("next.csv", Header + Rows(40, 59));
  fs::rename(dir_ / "next.csv", dir_ / "live.csv");
  ASSERT_TRUE(WaitForLines("out.csv", 1 + 62));
  EXPECT_EQ(Stop(), 128 + SIGINT);
  EXPECT_EQ(Slurp("out.csv"), Batch(*this, Header + Rows(0, 59)));
  EXPECT_EQ(Slurp("err.txt"),
            "cycleperiod: live.csv: file truncated\n"
            "cycleperiod: live.csv: file replaced; following the new file\n");
}

// A file truncated and written again, longer, between two looks (a
// copytruncate rotation with new rows at once): the bytes before the point
// read to are no longer those read, so it is read from its start, never on
// from the old point. (Should a look fall between the truncation and the
// write, the file is seen truncated: the rows are the same.)
TEST_F(Cli, FollowReadsAFileRewrittenBetweenTwoLooksFromItsStart) {
  Write("live.csv", Header + Rows(0, 29));
  Start({"--follow", "--missing", "skip", "live.csv", "-o", "out.csv"});
  ASSERT_TRUE(WaitForLines("out.csv", 1 + 32));
  const std::string expected = Batch(*this, Header + Rows(0, 29) + Rows(30, 89));
  Write("live.csv", Header + Rows(30, 89));
  const auto lines = static_cast<std::size_t>(std::count(expected.begin(), expected.end(), '\n'));
  EXPECT_TRUE(WaitForLines("out.csv", lines));
  EXPECT_EQ(Stop(), 128 + SIGINT);
  EXPECT_EQ(Slurp("out.csv"), expected);
  const std::string err = Slurp("err.txt");
  EXPECT_TRUE(err ==
                  "cycleperiod: live.csv: file rewritten (the last bytes read are no longer "
                  "there); reading it from the start\n" ||
              err == "cycleperiod: live.csv: file truncated\n")
      << err;
}

}  // namespace
}  // namespace cycleperiod::cli

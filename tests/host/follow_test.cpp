// Following a growing file with the built program: a run stopped and
// started again goes on from its output, and a file truncated in place or
// replaced under its name is read again from its start. Every wait is
// bounded; the rows written, not the time they took, are checked.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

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
    if (l == 20) text += "2024-03-01 00:20.5,,49\n";
  }
  return text;
}

const std::string Header = "time,high,low\n";

class Follow : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::path(CYCLEPERIOD_TEST_WORK_DIR) / "follow" /
           ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }

  void TearDown() override {
    if (child_ > 0) Stop();
  }

  std::string Path(const std::string& name) const { return (dir_ / name).string(); }

  void Put(const std::string& name, const std::string& text) const {
    std::ofstream(dir_ / name, std::ios::binary) << text;
  }
  void Append(const std::string& name, const std::string& text) const {
    std::ofstream(dir_ / name, std::ios::binary | std::ios::app) << text;
  }
  std::string Slurp(const std::string& name) const {
    std::ifstream in(dir_ / name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }

  // Starts the program in the work folder; its standard error goes to
  // err.txt.
  void Start(const std::vector<std::string>& args) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, dir_.c_str());
    posix_spawn_file_actions_addopen(&actions, 2, Path("err.txt").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<std::string> all = {CYCLEPERIOD_CLI_PATH};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& arg : all) argv.push_back(arg.data());
    argv.push_back(nullptr);
    ASSERT_EQ(posix_spawn(&child_, argv[0], &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
  }

  // Waits, at most ten seconds, until what `name` holds is ready; false
  // when it never is.
  bool WaitFor(const std::string& name, const std::function<bool(const std::string&)>& ready) {
    for (int k = 0; k < 500; ++k) {
      if (ready(Slurp(name))) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }
  bool WaitForRows(std::size_t lines) {
    return WaitFor("out.csv", [lines](const std::string& text) {
      return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) >= lines;
    });
  }

  // Interrupts the program; its exit status, or 128 + the signal that
  // ended it.
  int Stop() {
    kill(child_, SIGINT);
    return Wait();
  }
  // Waits, at most ten seconds, for the program to end by itself.
  int Wait() {
    int status = 0;
    for (int k = 0; k < 500 && waitpid(child_, &status, WNOHANG) == 0; ++k)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (waitpid(child_, &status, WNOHANG) == 0) {
      kill(child_, SIGKILL);
      waitpid(child_, &status, 0);
      status = -1;
    }
    child_ = 0;
    if (status == -1) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

  // What a run over the whole of `input`, not following, writes.
  std::string Batch(const std::string& input) {
    Put("all.csv", input);
    const std::string command = "'" CYCLEPERIOD_CLI_PATH "' --missing skip '" + Path("all.csv") +
                                "' -o '" + Path("batch.csv") + "'";
    EXPECT_EQ(std::system(command.c_str()), 0);
    return Slurp("batch.csv");
  }

  fs::path dir_;
  pid_t child_ = 0;
};

// Stopped and started again, the run writes each row once: the rows its
// output holds (an unfinished last one cut off) stand for the input's first
// rows, revision and skipped row included, which are measured again.
TEST_F(Follow, ARestartGoesOnFromTheOutput) {
  const std::vector<std::string> follow = {"--follow", "--missing", "skip",
                                           "live.csv", "-o",        "out.csv"};
  Put("live.csv", Header + Rows(0, 29));
  Start(follow);
  ASSERT_TRUE(WaitForRows(1 + 32));
  EXPECT_EQ(Stop(), 128 + SIGINT);
  Append("out.csv", "2024-03-01 00:30,5");  // as a full disk leaves it
  Append("live.csv", Rows(30, 59));
  Start(follow);
  ASSERT_TRUE(WaitForRows(1 + 62));
  EXPECT_EQ(Stop(), 128 + SIGINT);
  EXPECT_EQ(Slurp("out.csv"), Batch(Header + Rows(0, 59)));
  EXPECT_EQ(Slurp("err.txt"),
            "cycleperiod: 'out.csv' ends in an unfinished row (18 bytes), cut off before the next "
            "row is written\n");
}

// A restart that cannot go on from the output ends at once, the output as
// it was.
TEST_F(Follow, ARestartThatDoesNotMatchTheOutputIsRefused) {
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
  Put("live.csv", Header + Rows(0, 29));
  Start({"--follow", "--missing", "skip", "live.csv", "-o", "out.csv"});
  ASSERT_TRUE(WaitForRows(1 + 32));
  EXPECT_EQ(Stop(), 128 + SIGINT);
  const std::string written = Slurp("out.csv");
  for (const Case& c : cases) {
    Put("live.csv", c.input);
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
TEST_F(Follow, ATruncatedOrReplacedFileIsReadFromItsStart) {
  Put("live.csv", Header + Rows(0, 29));
  Start({"--follow", "--missing", "skip", "live.csv", "-o", "out.csv"});
  ASSERT_TRUE(WaitForRows(1 + 32));
  Append("live.csv", "2024-03-01 00:30,5");
  fs::resize_file(dir_ / "live.csv", 0);
  ASSERT_TRUE(WaitFor("err.txt", [](const std::string& text) { return !text.empty(); }));
  Append("live.csv", Header + Rows(30, 39));
  ASSERT_TRUE(WaitForRows(1 + 42));
  Put("next.csv", Header + Rows(40, 59));
  fs::rename(dir_ / "next.csv", dir_ / "live.csv");
  ASSERT_TRUE(WaitForRows(1 + 62));
  EXPECT_EQ(Stop(), 128 + SIGINT);
  EXPECT_EQ(Slurp("out.csv"), Batch(Header + Rows(0, 59)));
  EXPECT_EQ(Slurp("err.txt"),
            "cycleperiod: live.csv: file truncated\n"
            "cycleperiod: live.csv: file replaced; following the new file\n");
}

}  // namespace
}  // namespace cycleperiod::cli

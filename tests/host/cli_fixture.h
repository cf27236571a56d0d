// The one fixture of the end-to-end host tests: the built program, run by
// its path in a scratch folder of the test's own, its output and exit status
// captured. Needs CYCLEPERIOD_CLI_PATH and CYCLEPERIOD_TEST_WORK_DIR.
#ifndef CYCLEPERIOD_TESTS_HOST_CLI_FIXTURE_H
#define CYCLEPERIOD_TESTS_HOST_CLI_FIXTURE_H

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace cycleperiod::cli {

struct Outcome {
  int status;
  std::string out;
  std::string err;
};

class Cli : public ::testing::Test {
 public:
  void SetUp() override {
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    dir_ = std::filesystem::path(CYCLEPERIOD_TEST_WORK_DIR) /
           (std::string(test->test_suite_name()) + "." + test->name());
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
  }

  void TearDown() override {
    if (child_ > 0) Stop();
  }

  // A file of the work folder, or any file by its full path.
  std::string Slurp(const std::filesystem::path& name) const {
    std::ifstream in(dir_ / name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }

  std::filesystem::path Write(const std::string& name, const std::string& text) const {
    std::ofstream(dir_ / name, std::ios::binary) << text;
    return dir_ / name;
  }
  void Append(const std::string& name, const std::string& text) const {
    std::ofstream(dir_ / name, std::ios::binary | std::ios::app) << text;
  }

  // Runs the program in the work folder; `args` are fixed texts of the tests.
  Outcome Run(const std::string& args, const std::string& input = "") const {
    std::string command = "cd '" + dir_.string() + "' && '" CYCLEPERIOD_CLI_PATH "' " + args;
    if (!input.empty()) command += " < '" + Write("stdin.txt", input).string() + "'";
    command += " > stdout.txt 2> stderr.txt";
    const int raw = std::system(command.c_str());
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, Slurp("stdout.txt"), Slurp("stderr.txt")};
  }

  // Runs a bash script in the work folder, with $CLI naming the program;
  // returns its exit status.
  int Shell(const std::string& script) const {
    Write("script.sh", script);
    const std::string command = "cd '" + dir_.string() +
                                "' && CLI='" CYCLEPERIOD_CLI_PATH
                                "' bash script.sh > stdout.txt 2> stderr.txt";
    const int raw = std::system(command.c_str());
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  }

  // The files in the work folder, apart from the captured streams.
  std::vector<std::string> Files() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir_)) {
      const std::string name = entry.path().filename().string();
      if (name != "stdout.txt" && name != "stderr.txt" && name != "stdin.txt" &&
          name != "script.sh")
        names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  // Starts the program in the work folder and goes on while it runs; its
  // standard error goes to err.txt. The fixture interrupts it at the end of
  // the test if it still runs.
  void Start(const std::vector<std::string>& args) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, dir_.c_str());
    posix_spawn_file_actions_addopen(&actions, 2, (dir_ / "err.txt").c_str(),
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
  bool WaitForLines(const std::string& name, std::size_t lines) {
    return WaitFor(name, [lines](const std::string& text) {
      return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) >= lines;
    });
  }

  // Interrupts the started program; its exit status, or 128 + the signal
  // that ended it.
  int Stop() {
    kill(child_, SIGINT);
    return Wait();
  }
  // Waits, at most ten seconds, for the started program to end by itself;
  // -1 if it had to be killed.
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

  std::filesystem::path dir_;

 private:
  pid_t child_ = 0;
};

}  // namespace cycleperiod::cli

#endif

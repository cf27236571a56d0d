// The outputs of a run committed together: a rename that fails after others
// have replaced their files puts those files back.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "write/output_set.h"

namespace cycleperiod::cli {
namespace {

namespace fs = std::filesystem;

class Outputs : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::path(CYCLEPERIOD_TEST_WORK_DIR) / "write" /
           ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }

  std::string Path(const std::string& name) const { return (dir_ / name).string(); }

  void Put(const std::string& name, const std::string& text) const {
    std::ofstream(dir_ / name, std::ios::binary) << text;
  }

  std::string Slurp(const std::string& name) const {
    std::ifstream in(dir_ / name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }

  ino_t Inode(const std::string& name) const {
    struct stat status {};
    stat(Path(name).c_str(), &status);
    return status.st_ino;
  }

  // Every name in the folder, hidden ones too, and what the files hold.
  std::string Listing() const {
    std::map<std::string, std::string> entries;
    for (const auto& entry : fs::recursive_directory_iterator(dir_)) {
      const std::string name = fs::relative(entry.path(), dir_).string();
      entries[name] = entry.is_directory() ? "/" : Slurp(name);
    }
    std::string listing;
    for (const auto& [name, text] : entries) listing += name + ": " + text + "\n";
    return listing;
  }

  fs::path dir_;
};

// The third rename fails (a folder has taken the name): the file the first
// replaced is back (the same file, by its inode), the new one the second
// made is gone, and no temporary file or second name is left.
TEST_F(Outputs, AFailedRenamePutsBackTheFilesAlreadyReplaced) {
  Put("old.csv", "old\n");
  Put("last.csv", "last\n");
  const ino_t before = Inode("old.csv");
  {
    OutputSet outputs;
    for (const char* name : {"old.csv", "new.csv", "last.csv"}) {
      ByteSink& output = outputs.Add(Path(name));
      output.Write(std::string("written to ") + name + "\n");
      outputs.Finish(output);
    }
    fs::remove(dir_ / "last.csv");
    fs::create_directories(dir_ / "last.csv" / "inside");
    try {
      outputs.Commit();
      ADD_FAILURE() << "the commit succeeded";
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(std::string(e.what()), "cannot replace '" + Path("last.csv") + "': Is a directory");
    }
  }
  EXPECT_EQ(Listing(), "last.csv: /\nlast.csv/inside: /\nold.csv: old\n\n");
  EXPECT_EQ(Inode("old.csv"), before);
}

// Without a failure, no second name is left behind; an uncommitted set
// removes the folders it made.
TEST_F(Outputs, CommittedOrNotNothingIsLeftBehind) {
  Put("old.csv", "old\n");
  {
    OutputSet outputs;
    outputs.MakeFolder(Path("made/deeper"));
    outputs.Add(Path("made/deeper/chart.svg")).Write("<svg/>");
    outputs.Add(Path("old.csv")).Write("new\n");
  }
  EXPECT_EQ(Listing(), "old.csv: old\n\n");
  {
    OutputSet outputs;
    outputs.MakeFolder(Path("made"));
    outputs.Add(Path("made/chart.svg")).Write("<svg/>");
    outputs.Add(Path("old.csv")).Write("new\n");
    outputs.Commit();
  }
  EXPECT_EQ(Listing(), "made: /\nmade/chart.svg: <svg/>\nold.csv: new\n\n");
}

// A large output goes to the disk in steps as it is written, small texts
// gathered and large ones sent as they are: every byte arrives in order,
// and only with the commit.
TEST_F(Outputs, ALargeOutputSyncedAsItIsWrittenArrivesWhole) {
  Put("big.csv", "old\n");
  std::string expected;
  {
    OutputSet outputs;
    ByteSink& output = outputs.Add(Path("big.csv"));
    for (std::size_t k = 0; expected.size() < (std::size_t{40} << 20); ++k) {
      // Rows of a few bytes, and now and then a block of megabytes.
      const std::string text = k % 1000 == 999
                                   ? std::string((std::size_t{3} << 20) + k % 7, char('a' + k % 26))
                                   : std::to_string(k) + ",row\n";
      output.Write(text);
      expected += text;
    }
    outputs.Finish(output);
    EXPECT_EQ(Slurp("big.csv"), "old\n");
    outputs.Commit();
  }
  EXPECT_TRUE(Slurp("big.csv") == expected);
}

// Dropped before its commit while its data is being synced on the side, a
// large output leaves the old file as it was, and nothing else.
TEST_F(Outputs, ALargeOutputLeftUncommittedLeavesTheOldFile) {
  Put("big.csv", "old\n");
  {
    OutputSet outputs;
    ByteSink& output = outputs.Add(Path("big.csv"));
    const std::string block(std::size_t{3} << 20, 'x');
    for (int k = 0; k < 24; ++k) output.Write(block);
  }
  EXPECT_EQ(Listing(), "big.csv: old\n\n");
}

}  // namespace
}  // namespace cycleperiod::cli

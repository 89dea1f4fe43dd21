// The roadmap file of the Windows programs, as a board's .bat or a sysop at
// the console meets it: Ctrl-C during the write, two runs into one roadmap
// at once, and the leftover of a run that was ended from outside.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "harness.h"
#include "pty_session.h"
#include "target.h"

namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

/// The exit code of a console program ended by Ctrl-C, STATUS_CONTROL_C_EXIT
/// (0xC000013A), as a Linux parent sees it through wine: its low byte.
constexpr int control_c_exit = 0x3A;

const std::string old_roadmap = "the old roadmap, which must survive\r\n";

class ReplaceWindowsTest : public ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    if (IsSkipped()) return;
    if (!windows_programs()) GTEST_SKIP() << "the Windows programs' roadmap file";
  }
  RunResult run(const std::vector<std::string>& args) {
    return run_program(GetParam().path, {.args = args, .cwd = dir.path()});
  }
  TempDir dir;
};

TEST_P(ReplaceWindowsTest, ControlCDuringTheWriteLeavesTheOldRoadmapAndNothingBehind) {
  // At the console Ctrl-C ends the program as the system ends a console
  // program (STATUS_CONTROL_C_EXIT); the new file, which is open, goes
  // with it. (wine cannot close a console window; that is tried by hand.)
  write_file(dir / "list", wide_list(400000, "area"));  // about 10 MB of roadmap
  write_file(dir / "map.txt", old_roadmap);
  PtySession tty;
  ASSERT_TRUE(tty.start(GetParam().path, {"-rmap.txt", "list"}, dir.path()));
  bool seen = false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!seen && std::chrono::steady_clock::now() < deadline) {
    for (const std::string& name : names_in(dir.path())) seen = seen || name.starts_with(".");
    if (!seen) std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  ASSERT_TRUE(seen) << "no new file was seen";
  ASSERT_TRUE(tty.type("\x03"));
  const int code = tty.wait_exit(milliseconds(60000));
  EXPECT_EQ(code, control_c_exit);
  EXPECT_EQ(read_file(dir / "map.txt"), old_roadmap);
  EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"list", "map.txt"}));
}

TEST_P(ReplaceWindowsTest, LeftoverOfAnEndedRunIsRemovedByTheNext) {
  // TerminateProcess or a power cut leaves the new file; the next run into
  // that roadmap removes it, hidden or not, and writes the roadmap.
  write_file(dir / "list", "/a X:\\A 1 A\n");
  const RunResult expected = run({"-rexpected.txt", "list"});
  for (const std::string& leftover : {std::string("half a roadmap"), std::string()}) {
    SCOPED_TRACE(leftover.size());
    write_file(dir / "map.txt", old_roadmap);
    write_file(dir / ".map.txt.tvk", leftover);
    RunResult r = run({"-rmap.txt", "list"});
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(read_file(dir / "map.txt"), read_file(dir / "expected.txt"));
    EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"expected.txt", "list", "map.txt"}));
  }
  EXPECT_EQ(expected.err, "");
}

TEST_P(ReplaceWindowsTest, FolderOrReadOnlyFileAtTheNewFilesNameMakesTheRoadmapWrittenInPlace) {
  // No run leaves a folder or a read-only file there, and no running run
  // holds one: the roadmap is written in place at once, not after a wait.
  write_file(dir / "list", "/a X:\\A 1 A\n");
  const RunResult expected = run({"-rexpected.txt", "list"});
  EXPECT_EQ(expected.err, "");
  for (bool folder : {true, false}) {
    SCOPED_TRACE(folder ? "a folder" : "a read-only file");
    write_file(dir / "map.txt", old_roadmap);
    if (folder) {
      fs::create_directory(dir / ".map.txt.tvk");
    } else {
      write_file(dir / ".map.txt.tvk", "someone's file");
      fs::permissions(dir / ".map.txt.tvk", fs::perms::owner_read | fs::perms::group_read);
    }
    const auto start = std::chrono::steady_clock::now();
    RunResult r = run({"-rmap.txt", "list"});
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(read_file(dir / "map.txt"), read_file(dir / "expected.txt"));
    EXPECT_EQ(names_in(dir.path()),
              (std::vector<std::string>{".map.txt.tvk", "expected.txt", "list", "map.txt"}));
    fs::permissions(dir / ".map.txt.tvk", fs::perms::owner_all);
    fs::remove_all(dir / ".map.txt.tvk");
  }
}

TEST_P(ReplaceWindowsTest, TwoRunsAtOnceLeaveOneWholeRoadmap) {
  // Two board events write the same roadmap at the same time: each run
  // finishes (the second waits while the first holds the name), and the
  // roadmap is one of the two, whole, never a mix; a hard-linked roadmap,
  // written in place, the same. (That no other program writes a file
  // while it is written in place: roadmap_file_win32_test.cpp.)
  write_file(dir / "one", wide_list(300000, "one"));
  write_file(dir / "two", wide_list(300000, "two"));
  ASSERT_EQ(run({"-rone.txt", "one"}).err, "");
  ASSERT_EQ(run({"-rtwo.txt", "two"}).err, "");
  const std::string one = read_file(dir / "one.txt").value_or("");
  const std::string two = read_file(dir / "two.txt").value_or("");
  for (bool linked : {false, true}) {
    SCOPED_TRACE(linked ? "hard-linked" : "replaced");
    write_file(dir / "map.txt", old_roadmap);
    if (linked) {
      ASSERT_EQ(link((dir / "map.txt").c_str(), (dir / "link.txt").c_str()), 0);
    }
    Process a, b;
    ASSERT_TRUE(a.start(GetParam().path, {.args = {"-rmap.txt", "one"}, .cwd = dir.path()}));
    ASSERT_TRUE(b.start(GetParam().path, {.args = {"-rmap.txt", "two"}, .cwd = dir.path()}));
    RunResult ra = a.finish(milliseconds(120000)), rb = b.finish(milliseconds(120000));
    EXPECT_EQ(ra.err, "");
    EXPECT_EQ(rb.err, "");
    EXPECT_EQ(ra.exit_code, 0);
    EXPECT_EQ(rb.exit_code, 0);
    const std::string map = read_file(dir / "map.txt").value_or("");
    EXPECT_TRUE(map == one || map == two) << map.size() << " bytes, neither roadmap";
    std::vector<std::string> names = {"map.txt", "one", "one.txt", "two", "two.txt"};
    if (linked) {
      EXPECT_EQ(read_file(dir / "link.txt"), map);
      names.insert(names.begin(), "link.txt");
    }
    EXPECT_EQ(names_in(dir.path()), names);
    fs::remove(dir / "link.txt");
  }
}

INSTANTIATE_TEST_SUITE_P(AllPrograms, ReplaceWindowsTest, ::testing::ValuesIn(all_programs()),
                         program_test_name);

}  // namespace

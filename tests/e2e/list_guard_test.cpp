// A roadmap aimed at the list file itself is not written: opening it would
// empty the board's list. Whatever name leads to the list (the same name,
// another spelling of it, a hard or a symbolic link), the list keeps its
// bytes, the run reports the refusal under the label "tvk", and everything
// else in the run happens as usual.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "harness.h"
#include "target.h"

namespace {

const std::string list_bytes =
    "/ C:\\BOARD 0 The board\r\n"
    "/pub C:\\BOARD\\PUB 1 Public@nfiles\r\n"
    "/pub/tools C:/BOARD/PUB/TOOLS 1 Tools @rall\r\n";

/// The report for a roadmap that would overwrite the list.
std::string refusal(const std::string& roadmap_name) {
  return stream_text("tvk: " + roadmap_name + ": is the list file, roadmap not written\n");
}

class ListGuardTest : public ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    if (IsSkipped()) return;
    write_file(dir / "filedirg.000", list_bytes);
    std::filesystem::create_directory(dir / "sub");
    ASSERT_EQ(link((dir / "filedirg.000").c_str(), (dir / "hard.000").c_str()), 0);
    ASSERT_EQ(symlink("filedirg.000", (dir / "soft.000").c_str()), 0);
  }
  RunResult run(const std::vector<std::string>& args) {
    return run_program(GetParam().path, {.args = args, .cwd = dir.path()});
  }
  /// The banner line as standard output carries it.
  std::string banner_line() const { return stream_text(std::string(GetParam().banner) + "\n"); }

  TempDir dir;
};

TEST_P(ListGuardTest, RoadmapNamingTheListIsRefusedAndTheListKeepsItsBytes) {
  struct Case {
    std::string roadmap;
    std::string list;
  };
  const std::vector<Case> cases = {
      {"filedirg.000", "filedirg.000"},  // the name typed twice
      {"./filedirg.000", "filedirg.000"},
      {"filedirg.000", "./filedirg.000"},
      {"sub/../filedirg.000", "filedirg.000"},
      {".//filedirg.000", "sub/../filedirg.000"},
      {dir / "filedirg.000", "filedirg.000"},  // absolute and relative
      {"hard.000", "filedirg.000"},            // a hard link
      {"filedirg.000", "hard.000"},
      {"soft.000", "filedirg.000"},  // a symbolic link
      {"filedirg.000", "soft.000"},
      {"hard.000", "soft.000"},  // two other names of one file
  };
  for (const Case& c : cases) {
    for (std::vector<std::string> args :
         std::vector<std::vector<std::string>>{{"-d"}, {"-dA"}, {"-d", "-f/pub", "-auser"}}) {
      SCOPED_TRACE(args[0] + " -r" + c.roadmap + " " + c.list);
      args.push_back("-r" + c.roadmap);
      args.push_back(c.list);
      RunResult r = run(args);
      EXPECT_EQ(r.out, banner_line());
      EXPECT_EQ(r.err, refusal(c.roadmap));
      EXPECT_EQ(r.exit_code, 4);
      EXPECT_EQ(read_file(dir / "filedirg.000"), list_bytes);
    }
  }
  // No file was made on the way, and the links are still links to the list.
  EXPECT_EQ(names_in(dir.path()),
            (std::vector<std::string>{"filedirg.000", "hard.000", "soft.000", "sub"}));
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "soft.000"));
  EXPECT_EQ(std::filesystem::hard_link_count(dir / "filedirg.000"), 2u);
  EXPECT_TRUE(std::filesystem::is_empty(dir / "sub"));
}

TEST_P(ListGuardTest, TheCheckStillRunsWhenTheRoadmapIsRefused) {
  std::filesystem::create_directory(dir / "C:");  // the drive, never made by the check
  // For the Windows programs C: is a real drive: the list names a drive
  // letter that leads to this directory instead.
  DriveLetter drive(dir / "C:");
  ASSERT_FALSE(drive.drive().empty()) << "no drive letter left";
  std::string list = list_bytes;
  for (std::size_t at = list.find("C:"); at != std::string::npos; at = list.find("C:", at + 2))
    list.replace(at, 2, drive.drive());
  write_file(dir / "filedirg.000", list);
  const std::string d = drive.drive();
  RunResult r = run({"-cy", "-d", "-r./filedirg.000", "filedirg.000"});
  EXPECT_EQ(r.out, banner_line() +
                       stream_text("made dir: <" + d + "\\BOARD>\n" + "made dir: <" + d +
                                   "\\BOARD\\PUB>\n" + "made dir: <" + d + "/BOARD/PUB/TOOLS>\n"));
  EXPECT_EQ(r.err, refusal("./filedirg.000"));
  EXPECT_EQ(r.exit_code, 4);
  EXPECT_TRUE(is_directory(dir / "C:/BOARD/PUB/TOOLS"));
  EXPECT_EQ(read_file(dir / "filedirg.000"), list);

  // In one log, as "> log 2>&1" makes it, the refusal comes last, behind
  // the check's reports, where it happened.
  std::filesystem::remove_all(dir / "C:/BOARD");
  std::string wrapper = "exec ";
  for (const std::string& w : test_wrapper()) wrapper += w + " ";
  RunResult logged = run_program(
      GetParam().path, {.args = {"-cy", "-d", "-r./filedirg.000", "filedirg.000"},
                        .cwd = dir.path(),
                        .wrapper = {"/bin/sh", "-c", wrapper + "\"$0\" \"$@\" >log 2>&1"}});
  EXPECT_EQ(logged.exit_code, 4);
  EXPECT_EQ(read_file(dir / "log"), r.out + r.err);
  EXPECT_EQ(read_file(dir / "filedirg.000"), list);
  std::filesystem::remove(dir / "log");
}

TEST_P(ListGuardTest, OtherFilesAreWrittenAsBefore) {
  // A copy of the list is another file: it is overwritten like any roadmap
  // file, and the list is not.
  write_file(dir / "copy.000", list_bytes);
  RunResult to_copy = run({"-rcopy.000", "filedirg.000"});
  EXPECT_EQ(to_copy.err, "");
  const std::string roadmap =
      crlf("ROADMAP generated by " + std::string(GetParam().banner) + "\n/\n`- pub\n   `- tools\n");
  EXPECT_EQ(read_file(dir / "copy.000"), roadmap);
  EXPECT_EQ(read_file(dir / "filedirg.000"), list_bytes);

  // A roadmap read from a copy may be written over the list; only the list
  // that is read is guarded.
  write_file(dir / "copy.000", list_bytes);
  RunResult over_list = run({"-rfiledirg.000", "copy.000"});
  EXPECT_EQ(over_list.err, "");
  EXPECT_EQ(read_file(dir / "filedirg.000"), roadmap);
}

TEST_P(ListGuardTest, ConsoleNameStillWritesToStandardOutput) {
  // A list file that happens to be called con: -rcon still means the
  // console, so the roadmap goes to standard output and the file keeps its
  // bytes. Spelled as a path, the same name is the file, and is refused.
  if (windows_programs())
    GTEST_SKIP() << "Windows has no file named con: in every spelling the name is its console "
                    "device's, for the list as for the roadmap";
  write_file(dir / "con", list_bytes);
  const std::string roadmap =
      crlf("ROADMAP generated by " + std::string(GetParam().banner) + "\n/\n`- pub\n   `- tools\n");
  for (const char* console : {"-rcon", "-rCON:"}) {
    SCOPED_TRACE(console);
    RunResult r = run({console, "con"});
    EXPECT_EQ(r.out, banner_line() + roadmap);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(read_file(dir / "con"), list_bytes);
  }
  RunResult as_file = run({"-r./con", "con"});
  EXPECT_EQ(as_file.out, banner_line());
  EXPECT_EQ(as_file.err, refusal("./con"));
  EXPECT_EQ(read_file(dir / "con"), list_bytes);
}

INSTANTIATE_TEST_SUITE_P(AllPrograms, ListGuardTest, ::testing::ValuesIn(all_programs()),
                         program_test_name);

}  // namespace

// The disk directory check (-c, -y) through every built program: which
// prefixes of a disk path are tested and created, the console dialogue, the
// failures, and the current directory around the check.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "harness.h"
#include "target.h"
#include "pty_session.h"

namespace {

namespace fs = std::filesystem;

const char* const list_name = "filedirg.000";

/// `path` as a board's list writes it: every "/" a "\".
std::string dos_form(std::string path) {
  std::replace(path.begin(), path.end(), '/', '\\');
  return path;
}

/// `text` with every "$T" replaced by `dir` in its "\" form, so that a
/// test can name absolute disk paths below its own temporary directory.
std::string expand(std::string text, const std::string& dir) {
  const std::string dos = dos_form(dir);
  for (std::size_t at = text.find("$T"); at != std::string::npos; at = text.find("$T", at + dos.size()))
    text.replace(at, 2, dos);
  return text;
}

/// The drive that a disk path's "C:" names in the running test (see
/// CheckTest::use_drive): "C:" itself for Linux programs, where it is a
/// directory in the start directory; for Windows programs a real drive.
std::string test_drive = "C:";

/// `text`, a list's lines or the dialogue, with every "C:" on the test's
/// drive.
std::string on_drive(std::string text) {
  for (std::size_t at = text.find("C:"); at != std::string::npos; at = text.find("C:", at + 2))
    text.replace(at, 2, test_drive);
  return text;
}

std::string question(const std::string& prefix) {
  return "<" + on_drive(prefix) + "> doesn't exist! create? (Y/n) ";
}

std::string made(const std::vector<std::string>& prefixes) {
  std::string out;
  for (const auto& p : prefixes) out += "made dir: <" + on_drive(p) + ">\n";
  return stream_text(out);
}

/// "tvk-cd: " and the system's text for `error`, once per entry.
std::string cd_errors(const std::vector<int>& errors) {
  std::string out;
  for (int e : errors) out += std::string("tvk-cd: ") + std::strerror(e) + "\n";
  return stream_text(out);
}

/// Where Windows cannot make a directory below a plain file, it finds no
/// path there rather than no directory.
int below_a_file() { return windows_programs() ? ENOENT : ENOTDIR; }

/// Writes the list file `name` in `start` with `lines`, each "C:" on the
/// test's drive.
void write_list(const std::string& start, const std::string& lines,
                const std::string& name = list_name) {
  write_file(start + "/" + name, on_drive(lines));
}

/// Everything below `dir` but the list file, sorted: directories end in
/// "/", symbolic links in "@" (not followed).
std::vector<std::string> tree_of(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    std::string name = entry.path().lexically_relative(dir).string();
    if (name == list_name) continue;
    if (entry.is_symlink()) name += "@";
    else if (entry.is_directory()) name += "/";
    names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

bool exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

void make_dirs(const std::string& path) { fs::create_directories(path); }

class CheckTest : public ProgramTest {
 protected:
  void TearDown() override {
    drive_.reset();
    test_drive = "C:";
  }
  /// The banner line as standard output carries it.
  std::string banner() const { return stream_text(std::string(GetParam().banner) + "\n"); }
  /// Makes "C:" in the list and the dialogue name `start`'s directory C:
  /// (which need not exist): for Windows programs through a real drive.
  void use_drive(const std::string& start) {
    drive_.reset();
    drive_.emplace(start + "/C:");
    ASSERT_FALSE(drive_->drive().empty()) << "no drive letter left";
    test_drive = drive_->drive();
  }

  /// Runs the program in `start` with `args` and the list file there.
  RunResult run_in(const std::string& start, std::vector<std::string> args,
                   std::optional<std::string> input = std::nullopt) {
    args.push_back(list_name);
    return run_program(GetParam().path, {.args = args, .input = input, .cwd = start});
  }

 private:
  std::optional<DriveLetter> drive_;
};

// ---------------------------------------------------------------------------
// Which prefixes are tested: observed with -cy against missing directories.

enum class Drive { none, dir, link };  // C: absent, a directory, a link to drive_c

struct PrefixCase {
  const char* what;
  std::string disk_path;  ///< "$T": the start directory, written with "\"
  Drive drive;
  std::vector<std::string> before;  ///< directories that exist beforehand
  std::vector<std::string> made;    ///< prefixes reported as made, in order
  std::vector<int> errors;          ///< the failed creations' errors, in order
  std::vector<std::string> after;   ///< the start directory afterwards (tree_of)
};

std::vector<PrefixCase> prefix_cases() {
  // Longer than the 79 bytes a board's list allows for a disk path.
  std::string long_path = "C:";
  std::vector<std::string> long_made, long_after = {"C:/"};
  std::string long_dir = "C:";
  for (int i = 0; i < 12; ++i) {
    std::string part = "AREA-" + std::to_string(10 + i);
    long_path += "\\" + part;
    long_made.push_back(long_path);
    long_dir += "/" + part;
    long_after.push_back(long_dir + "/");
  }
  return {
      {"drive form", "C:\\BOARD\\FILES", Drive::dir, {},
       {"C:\\BOARD", "C:\\BOARD\\FILES"}, {}, {"C:/", "C:/BOARD/", "C:/BOARD/FILES/"}},
      {"leading separator", "$T\\BOARD\\FILES", Drive::none, {},
       {"$T\\BOARD", "$T\\BOARD\\FILES"}, {}, {"BOARD/", "BOARD/FILES/"}},
      {"a run of separators and a trailing one", "C:\\BOARD\\\\FILES\\", Drive::dir, {},
       {"C:\\BOARD", "C:\\BOARD\\FILES"}, {}, {"C:/", "C:/BOARD/", "C:/BOARD/FILES/"}},
      {"both separators", "C:/BOARD\\FILES", Drive::dir, {},
       {"C:/BOARD", "C:/BOARD\\FILES"}, {}, {"C:/", "C:/BOARD/", "C:/BOARD/FILES/"}},
      {"a run keeps its first separator", "C:\\/BOARD//\\FILES", Drive::dir, {},
       {"C:\\BOARD", "C:\\BOARD/FILES"}, {}, {"C:/", "C:/BOARD/", "C:/BOARD/FILES/"}},
      {"two leading separators, server form", "\\$T\\SERVER\\SHARE", Drive::none, {},
       {"$T\\SERVER", "$T\\SERVER\\SHARE"}, {}, {"SERVER/", "SERVER/SHARE/"}},
      {"a drive alone is never tested", "C:\\", Drive::none, {}, {}, {}, {}},
      {"one relative component is never tested", "FILES", Drive::none, {}, {}, {}, {}},
      {"empty disk path", "", Drive::none, {}, {}, {}, {}},
      {"existing parent, entered before the rest", "C:\\BOARD\\FILES\\NEW", Drive::dir,
       {"C:/BOARD"}, {"C:\\BOARD\\FILES", "C:\\BOARD\\FILES\\NEW"}, {},
       {"C:/", "C:/BOARD/", "C:/BOARD/FILES/", "C:/BOARD/FILES/NEW/"}},
      {"drive mirrored by a link", "C:\\BOARD\\FILES", Drive::link, {},
       {"C:\\BOARD", "C:\\BOARD\\FILES"}, {}, {"C:@", "drive_c/", "drive_c/BOARD/", "drive_c/BOARD/FILES/"}},
      {"missing drive: creation fails below it", "D:\\BOARD\\FILES", Drive::none, {}, {},
       {ENOENT, ENOENT}, {}},
      {"longer than a list's disk path", long_path, Drive::dir, {}, long_made, {}, long_after},
  };
}

TEST_P(CheckTest, TestsEachPrefixAndCreatesTheMissingOnes) {
  for (const PrefixCase& c : prefix_cases()) {
    SCOPED_TRACE(c.what);
    TempDir start;
    if (c.drive == Drive::dir) make_dirs(start / "C:");
    if (c.drive == Drive::link) {
      make_dirs(start / "drive_c");
      ASSERT_EQ(symlink("drive_c", (start / "C:").c_str()), 0);
    }
    for (const auto& d : c.before) make_dirs(start / d);
    use_drive(start.path());
    std::string path = expand(c.disk_path, start.path());
    write_list(start.path(), path.empty() ? "/area\n" : "/area " + path + " - An area\n");

    // With -y nothing is read: the refusals waiting on the input do not count.
    RunResult r = run_in(start.path(), {"-cy"}, "n\nn\nn\n");

    std::vector<std::string> reported;
    for (const auto& p : c.made) reported.push_back(expand(p, start.path()));
    EXPECT_EQ(r.out, banner() + made(reported));
    EXPECT_EQ(r.err, cd_errors(c.errors));
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(tree_of(start.path()), c.after);
  }
}

TEST_P(CheckTest, RelativePathsAndDrivesResolveAgainstTheStartDirectoryOnEveryLine) {
  TempDir top;
  const std::string start = top / "start", elsewhere = top / "elsewhere";
  // Each line that ends in an existing directory leaves the process there;
  // the decoys would take the next line's creations if it resolved below.
  for (const char* d : {"A/B/C", "C", "C:/BOARD/C:", "C:/BOARD/D"}) make_dirs(start + "/" + d);
  make_dirs(elsewhere + "/deep/C:");
  use_drive(start);
  write_list(start,
             "/1 A\\B - ends in A\\B\n"
             "/2 C\\D - resolves in the start directory\n"
             "/3 C:\\BOARD - ends in C:\\BOARD\n"
             "/4 C:\\FILES - resolves in the start directory\n"
             "/5 C:\\BOARD\\D - ends in C:\\BOARD\\D\n"
             "/6 " + dos_form(elsewhere) + "\\deep - ends outside\n"
             "/7 C:\\AREA\\SUB - resolves in the start directory\n");

  RunResult r = run_in(start, {"-cy"});

  EXPECT_EQ(r.out, banner() + made({"C\\D", "C:\\FILES", "C:\\AREA", "C:\\AREA\\SUB"}));
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(is_directory(start + "/C/D"));
  EXPECT_TRUE(is_directory(start + "/C:/FILES"));
  EXPECT_TRUE(is_directory(start + "/C:/AREA/SUB"));
  EXPECT_FALSE(exists(start + "/A/B/C/D"));
  EXPECT_FALSE(exists(start + "/C:/BOARD/C:/FILES"));
  EXPECT_FALSE(exists(elsewhere + "/deep/C:/AREA"));
}

// ---------------------------------------------------------------------------
// The dialogue.

struct AnswerCase {
  std::string input;
  bool parent, child;     ///< created
  std::vector<int> errors;
};

TEST_P(CheckTest, EachQuestionTakesOneAnswerByte) {
  // C:\P and C:\P\Q are missing: two questions, one byte each.
  const std::vector<AnswerCase> cases = {
      {"y\n", true, true, {}},        // the line feed answers the second
      {"Y\n", true, true, {}},
      {"yn", true, false, {}},
      {"\n", true, false, {}},        // a bare line feed is yes; then end of input
      {"n\n", false, false, {ENOENT}},  // the child cannot be made without its parent
      {"x", false, false, {}},
      {"\r\n", false, false, {ENOENT}},  // a carriage return is not a line feed
      {"\xd9\xf9", false, false, {}},  // Y and y with the top bit set
      {"", false, false, {}},          // end of input is no
  };
  for (const AnswerCase& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.input));
    TempDir start;
    make_dirs(start / "C:");
    use_drive(start.path());
    write_list(start.path(), "/p C:\\P\\Q - Parent and child\n");

    RunResult r = run_in(start.path(), {"-c"}, c.input);

    EXPECT_EQ(r.out, banner() + question("C:\\P") + question("C:\\P\\Q"));
    EXPECT_EQ(r.err, cd_errors(c.errors));
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(is_directory(start / "C:/P"), c.parent);
    EXPECT_EQ(is_directory(start / "C:/P/Q"), c.child);
  }
}

TEST_P(CheckTest, ReadsOneByteAQuestionAndNothingWithYes) {
  // Whatever the program did not read stays in its input pipe.
  struct Case {
    std::string options, input, out, unread;
  };
  const std::vector<Case> cases = {
      {"-c", "y\nleft over\n", question("C:\\P") + question("C:\\P\\Q"), "left over\n"},
      {"-cy", "n\nn\n", made({"C:\\P", "C:\\P\\Q"}), "n\nn\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    TempDir start;
    make_dirs(start / "C:");
    use_drive(start.path());
    write_list(start.path(), "/p C:\\P\\Q - Parent and child\n");

    RunResult r = run_in(start.path(), {c.options}, c.input);

    EXPECT_EQ(r.out, banner() + on_drive(c.out));  // the table was made before the drive
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.unread_input, c.unread);
    EXPECT_TRUE(is_directory(start / "C:/P/Q"));
  }
}

TEST_P(CheckTest, AsksAtATerminalAndEndsAtItsEndOfInput) {
  using namespace std::chrono_literals;
  if (windows_programs())
    GTEST_SKIP() << "wine's console draws the screen with cursor moves and takes Enter as CR; "
                    "the Windows console's answers are tested by the unit tests";
  TempDir start;
  make_dirs(start / "C:");
  use_drive(start.path());
  write_list(start.path(),
             "/p C:\\P\\Q - Parent and child\n"
             "/r C:\\R - Declined by the end of input\n");

  PtySession tty;
  ASSERT_TRUE(tty.start(GetParam().path, {"-c", list_name}, start.path()));
  // Nothing is typed before the question shows: a question left in the
  // program's buffer would never arrive.
  ASSERT_TRUE(tty.wait_for(question("C:\\P"), 0, 10s)) << tty.screen;
  std::size_t seen = tty.screen.size();
  ASSERT_TRUE(tty.type("y\n"));
  ASSERT_TRUE(tty.wait_for(question("C:\\P\\Q"), seen, 10s)) << tty.screen;
  ASSERT_TRUE(tty.wait_for(question("C:\\R"), seen, 10s)) << tty.screen;
  ASSERT_TRUE(tty.type(std::string(1, tty.eof_char())));

  EXPECT_EQ(tty.wait_exit(10s), 0) << tty.screen;
  EXPECT_EQ(tty.screen.find("tvk-cd"), std::string::npos) << tty.screen;
  EXPECT_TRUE(is_directory(start / "C:/P/Q"));
  EXPECT_FALSE(exists(start / "C:/R"));
}

// ---------------------------------------------------------------------------
// Failures: each is reported and the run goes on.

TEST_P(CheckTest, PlainFileWhereADirectoryShouldBe) {
  TempDir start;
  make_dirs(start / "C:");
  use_drive(start.path());
  write_file(start / "C:/F", "not a directory\n");
  write_list(start.path(),
             "/f C:\\F\\G - Below a plain file\n"
             "/h C:\\H - The next line\n");

  RunResult yes = run_in(start.path(), {"-cy"});
  EXPECT_EQ(yes.out, banner() + made({"C:\\H"}));
  EXPECT_EQ(yes.err, cd_errors({EEXIST, below_a_file()}));
  EXPECT_EQ(yes.exit_code, 0);

  // Asked, the file's prefix counts as missing like any other.
  ASSERT_EQ(rmdir((start / "C:/H").c_str()), 0);
  RunResult asked = run_in(start.path(), {"-c"}, "yyy");
  EXPECT_EQ(asked.out, banner() + question("C:\\F") + question("C:\\F\\G") + question("C:\\H"));
  EXPECT_EQ(asked.err, cd_errors({EEXIST, below_a_file()}));

  EXPECT_EQ(read_file(start / "C:/F"), "not a directory\n");
  EXPECT_TRUE(is_directory(start / "C:/H"));
}

TEST_P(CheckTest, CreatesANestedPathWithTheUmasksMode) {
  TempDir start;
  write_file(start / list_name, "/n " + dos_form(start.path()) + "\\N1\\N2\\N3 - Nested\n");

  mode_t saved = umask(002);
  RunResult r = run_in(start.path(), {"-cy"});
  umask(saved);

  const std::string t = dos_form(start.path());
  EXPECT_EQ(r.out, banner() + made({t + "\\N1", t + "\\N1\\N2", t + "\\N1\\N2\\N3"}));
  EXPECT_EQ(r.err, "");
  for (const char* d : {"N1", "N1/N2", "N1/N2/N3"}) {
    SCOPED_TRACE(d);
    struct stat st;
    ASSERT_EQ(stat((start / d).c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    // Windows has no umask: the mode is wine's own.
    if (!windows_programs()) {
      EXPECT_EQ(st.st_mode & 07777, 0775u);
    }
  }
}

TEST_P(CheckTest, ReadOnlyDirectoryStopsCreation) {
  if (geteuid() == 0)
    GTEST_SKIP() << "running as root, who may create directories in a read-only one";
  TempDir start;
  make_dirs(start / "ro");
  ASSERT_EQ(chmod((start / "ro").c_str(), 0555), 0);
  const std::string t = dos_form(start.path());
  write_file(start / list_name,
             "/ro " + t + "\\ro\\new\\sub - Below a read-only directory\n"
             "/ok " + t + "\\ok - The next line\n");

  RunResult r = run_in(start.path(), {"-cy"});

  EXPECT_EQ(r.out, banner() + made({t + "\\ok"}));
  EXPECT_EQ(r.err, cd_errors({EACCES, ENOENT}));
  EXPECT_FALSE(exists(start / "ro/new"));
  EXPECT_TRUE(is_directory(start / "ok"));
}

TEST_P(CheckTest, CreationBelowAPlainFileFailsEvenForRoot) {
  TempDir start;
  write_file(start / "file", "");
  const std::string t = dos_form(start.path());
  write_file(start / list_name,
             "/x " + t + "\\file\\new\\sub - Below a plain file\n"
             "/ok " + t + "\\ok - The next line\n");

  RunResult r = run_in(start.path(), {"-cy"});

  EXPECT_EQ(r.out, banner() + made({t + "\\ok"}));
  // The file's own prefix exists; the two below it cannot be made.
  EXPECT_EQ(r.err, cd_errors({EEXIST, below_a_file(), below_a_file()}));
  EXPECT_TRUE(is_directory(start / "ok"));
}

// ---------------------------------------------------------------------------
// The check within the run.

TEST_P(CheckTest, RoadmapLandsInTheStartDirectoryWhereverTheCheckEnded) {
  struct Case {
    const char* what;
    std::string last_path;  ///< "$T": the top directory, written with "\"
  };
  const std::vector<Case> cases = {
      {"absolute path outside", "$T\\elsewhere\\deep"},
      {"relative path inside", "A\\B"},
      {"drive form", "C:\\BOARD"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir top;
    const std::string start = top / "start";
    for (const char* d : {"start/A/B", "start/C:/BOARD", "elsewhere/deep"}) make_dirs(top / d);
    use_drive(start);
    write_list(start, "/area " + expand(c.last_path, top.path()) + " - An area\n");

    RunResult r = run_in(start, {"-c", "-rroadmap.txt"});

    EXPECT_EQ(r.out, banner());
    EXPECT_EQ(r.err, "");
    std::optional<std::string> map = read_file(start + "/roadmap.txt");
    ASSERT_TRUE(map);
    EXPECT_EQ(map->rfind(crlf("ROADMAP generated by " + std::string(GetParam().banner) + "\n"), 0), 0u)
        << *map;
    for (const char* d : {"elsewhere/deep", "start/A/B", "start/C:/BOARD"})
      EXPECT_FALSE(exists(top / d + "/roadmap.txt")) << d;
  }
}

TEST_P(CheckTest, RemovedStartDirectoryKeepsTheRoadmapOutOfCheckedDirectories) {
  // The start directory is removed before the run, so its path cannot be
  // read; the check enters a directory elsewhere. The relative roadmap
  // must not be written there: it belongs to the removed start directory,
  // where it cannot be created, and that is reported.
  if (windows_programs())
    GTEST_SKIP() << "Windows starts no program in a directory that does not exist; wine starts "
                    "it in the root of the Unix file system, where the roadmap would land";
  TempDir top;
  make_dirs(top / "dest/sub");
  make_dirs(top / "gone");
  write_file(top / "list", "/a " + dos_form(top / "dest/sub") + " x An area\n");
  RunResult r = run_program(GetParam().path, {.args = {"-c", "-rmap.txt", top / "list"},
                                              .cwd = top / "gone",
                                              .remove_cwd = true});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, banner());
  EXPECT_EQ(r.err, stream_text("tvk: No such file or directory\ntvk: No such file or directory\n"));
  EXPECT_FALSE(exists(top / "dest/sub/map.txt"));
  EXPECT_FALSE(exists(top / "map.txt"));
}

TEST_P(CheckTest, ChecksEveryLine) {
  const std::string list =
      "/ C:\\ROOT - The root's own line\n"
      "/pub C:\\PUB - Public files\n"
      "/hidden C:\\HIDDEN - Sysop only @rsysop\n"
      "/short C:\\SHORT\n"
      "/alone\n"
      "\n"
      "/tail C:\\TAIL - No line feed";
  const std::string out = made({"C:\\ROOT", "C:\\PUB", "C:\\HIDDEN", "C:\\SHORT", "C:\\TAIL"});

  {
    SCOPED_TRACE("with a roadmap");
    TempDir start;
    make_dirs(start / "C:");
    use_drive(start.path());
    write_list(start.path(), list);
    RunResult r = run_in(start.path(), {"-cy", "-rroadmap.txt"});
    EXPECT_EQ(r.out, banner() + on_drive(out));
    EXPECT_EQ(r.err, "");
    // The access code keeps /hidden out of the roadmap, not out of the check.
    std::optional<std::string> map = read_file(start / "roadmap.txt");
    ASSERT_TRUE(map);
    EXPECT_NE(map->find("pub"), std::string::npos) << *map;
    EXPECT_EQ(map->find("hidden"), std::string::npos) << *map;
  }
  {
    SCOPED_TRACE("check alone");
    TempDir start;
    make_dirs(start / "C:");
    use_drive(start.path());
    write_list(start.path(), list);
    RunResult r = run_in(start.path(), {"-cy"});
    EXPECT_EQ(r.out, banner() + on_drive(out));
    EXPECT_EQ(r.err, "");
    // Only the directories: no roadmap file.
    EXPECT_EQ(tree_of(start.path()),
              (std::vector<std::string>{"C:/", "C:/HIDDEN/", "C:/PUB/", "C:/ROOT/", "C:/SHORT/", "C:/TAIL/"}));
  }
}

INSTANTIATE_TEST_SUITE_P(AllPrograms, CheckTest, ::testing::ValuesIn(all_programs()),
                         program_test_name);

}  // namespace

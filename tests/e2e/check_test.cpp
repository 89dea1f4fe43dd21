// The disk directory check (-c, -y) through every built program: which
// prefixes of a disk path are tested and created, the console dialogue, the
// failures, and the current directory around the check.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "harness.h"
#include "pty_session.h"
#include "target.h"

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
  for (std::size_t at = text.find("$T"); at != std::string::npos;
       at = text.find("$T", at + dos.size()))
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

/// A report of the check: the prefix, as the dialogue shows it, and the
/// system's error.
struct CdError {
  std::string prefix;
  int error;
};

/// "tvk-cd: <prefix>: " and the system's text for the error, once per entry.
std::string cd_errors(const std::vector<CdError>& errors) {
  std::string out;
  for (const CdError& e : errors)
    out += "tvk-cd: <" + on_drive(e.prefix) + ">: " + std::strerror(e.error) + "\n";
  return stream_text(out);
}

/// What entering a plain file as a directory gives.
int not_a_directory() { return ENOTDIR; }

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
    if (entry.is_symlink())
      name += "@";
    else if (entry.is_directory())
      name += "/";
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

/// Counts how many of `parts` lead down from `top`, each inside the one
/// before, and removes them bottom up. The chain may be longer than the
/// system takes in one path, so it is walked a level at a time.
std::size_t take_down_chain(const std::string& top, const std::vector<std::string>& parts) {
  int fd = open(top.c_str(), O_RDONLY | O_DIRECTORY);
  if (fd < 0) return 0;
  std::size_t depth = 0;
  while (depth < parts.size()) {
    int next = openat(fd, parts[depth].c_str(), O_RDONLY | O_DIRECTORY);
    if (next < 0) break;
    close(fd);
    fd = next;
    ++depth;
  }
  for (std::size_t d = depth; d > 0; --d) {
    int parent = openat(fd, "..", O_RDONLY | O_DIRECTORY);
    close(fd);
    fd = parent;
    if (fd < 0 || unlinkat(fd, parts[d - 1].c_str(), AT_REMOVEDIR) != 0) break;
  }
  if (fd >= 0) close(fd);
  return depth;
}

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
  std::vector<CdError> errors;      ///< the failures reported, in order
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
  // One case a line or two, as the drawing reads.
  // clang-format off
  std::vector<PrefixCase> cases = {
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
      {"a drive alone is never tested", "C:\\", Drive::none, {}, {}, {}, {}},
      {"one relative component is never tested", "FILES", Drive::none, {}, {}, {}, {}},
      {"empty disk path", "", Drive::none, {}, {}, {}, {}},
      {"existing parent, entered before the rest", "C:\\BOARD\\FILES\\NEW", Drive::dir,
       {"C:/BOARD"}, {"C:\\BOARD\\FILES", "C:\\BOARD\\FILES\\NEW"}, {},
       {"C:/", "C:/BOARD/", "C:/BOARD/FILES/", "C:/BOARD/FILES/NEW/"}},
      {"drive mirrored by a link", "C:\\BOARD\\FILES", Drive::link, {},
       {"C:\\BOARD", "C:\\BOARD\\FILES"}, {}, {"C:@", "drive_c/", "drive_c/BOARD/", "drive_c/BOARD/FILES/"}},
      // One report: the rest of the line is not tried.
      {"missing drive: creation fails below it", "D:\\BOARD\\FILES", Drive::none, {}, {},
       {{"D:\\BOARD", ENOENT}}, {}},
      {"longer than a list's disk path", long_path, Drive::dir, {}, long_made, {}, long_after},
  };
  // clang-format on
  // On Windows two leading separators begin a network path
  // (NetworkPathsAreTestedBelowTheirShare).
  if (!windows_programs()) {
    cases.push_back({"two leading separators, server form",
                     "\\$T\\SERVER\\SHARE",
                     Drive::none,
                     {},
                     {"$T\\SERVER", "$T\\SERVER\\SHARE"},
                     {},
                     {"SERVER/", "SERVER/SHARE/"}});
  }
  return cases;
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
    std::vector<CdError> errors = c.errors;
    for (CdError& e : errors) e.prefix = expand(e.prefix, start.path());
    EXPECT_EQ(r.err, cd_errors(errors));
    EXPECT_EQ(r.exit_code, c.errors.empty() ? 0 : 4);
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
             "/6 " +
                 dos_form(elsewhere) +
                 "\\deep - ends outside\n"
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

TEST_P(CheckTest, NamesAreBytesInTheBoardsCodePage) {
  // 0x81 and 0x9A are u and U with diaeresis in the DOS code page 437.
  // The dialogue shows the bytes as the list wrote them. A Linux program
  // hands them to the system unchanged; a Windows program reads them in
  // the OEM code page (437 under wine in the C.UTF-8 locale), so that the
  // names on the Unix side are their UTF-8 forms.
  TempDir start;
  const std::string t = dos_form(start.path());
  write_list(start.path(), "/a " + t +
                               "\\\x81"
                               "ber\\\x9a - Names of the board\n");

  RunResult r = run_in(start.path(), {"-cy"});

  EXPECT_EQ(r.out, banner() + made({t + "\\\x81"
                                        "ber",
                                    t + "\\\x81"
                                        "ber\\\x9a"}));
  EXPECT_EQ(r.err, "");
  const std::vector<std::string> names =
      windows_programs() ? std::vector<std::string>{"\xc3\xbc" "ber/", "\xc3\xbc" "ber/\xc3\x9c/"}
                         : std::vector<std::string>{"\x81" "ber/", "\x81" "ber/\x9a/"};
  EXPECT_EQ(tree_of(start.path()), names);

  // Checked again, both exist.
  RunResult again = run_in(start.path(), {"-c"});
  EXPECT_EQ(again.out, banner());
  EXPECT_EQ(again.err, "");
}

// ---------------------------------------------------------------------------
// The dialogue.

struct AnswerCase {
  std::string input;
  bool parent, child;  ///< created
  std::vector<CdError> errors;
};

TEST_P(CheckTest, EachQuestionTakesOneAnswerByteAndTheLineFeedBehindIt) {
  // C:\P and C:\P\Q are missing: two questions, one byte each; a line
  // feed directly behind an answer other than a line feed ends it.
  const std::vector<AnswerCase> cases = {
      {"y\n", true, false, {}},  // the line feed ends the first answer; then end of input
      {"Y\n", true, false, {}},
      {"n\n", false, false, {}},  // as "yes n" gives it: no, and no again
      {"n\nn\n", false, false, {}},
      {"y\ny\n", true, true, {}},  // as "yes" gives it
      {"yy", true, true, {}},
      {"yn", true, false, {}},
      {"\n", true, false, {}},   // a bare line feed is yes; then end of input
      {"\n\n", true, true, {}},  // and so is the next
      {"n\n\n",
       false,
       false,
       {{"C:\\P\\Q", ENOENT}}},  // the child cannot be made without its parent
      {"x", false, false, {}},
      // A carriage return is not a line feed; piped to a Windows program,
      // CR LF is one line end.
      windows_programs() ? AnswerCase{"\r\n", true, false, {}}
                         : AnswerCase{"\r\n", false, false, {}},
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
    EXPECT_EQ(r.exit_code, c.errors.empty() ? 0 : 4);
    EXPECT_EQ(is_directory(start / "C:/P"), c.parent);
    EXPECT_EQ(is_directory(start / "C:/P/Q"), c.child);
  }
}

TEST_P(CheckTest, NetworkPathsAreTestedBelowTheirShare) {
  // \\server\share is a network path's root, as a drive is a drive form's:
  // neither tested nor made. The prefixes below it are made on the share,
  // not on the current drive.
  if (!windows_programs()) GTEST_SKIP() << "network paths are Windows paths";
  struct Case {
    const char* below;              ///< behind the root, as the list writes it
    std::vector<std::string> made;  ///< behind the root, as the dialogue shows it
  };
  const std::vector<Case> cases = {
      {"\\FILES\\SUB", {"\\FILES", "\\FILES\\SUB"}},
      {"\\\\FILES//SUB\\", {"\\FILES", "\\FILES/SUB"}},  // runs of separators as one
      {"", {}},                                          // the root alone tests nothing
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.below);
    TempDir start, folder;
    NetworkShare share(folder.path());
    ASSERT_FALSE(share.root().empty()) << "no share could be mapped";
    write_list(start.path(), "/area " + share.root() + c.below + " - On the share\n");

    RunResult r = run_in(start.path(), {"-cy"});

    std::vector<std::string> reported;
    for (const std::string& p : c.made) reported.push_back(share.root() + p);
    EXPECT_EQ(r.out, banner() + made(reported));
    EXPECT_EQ(r.err, "");
    std::vector<std::string> expected_tree = c.made.empty()
                                                 ? std::vector<std::string>{}
                                                 : std::vector<std::string>{"FILES/", "FILES/SUB/"};
    EXPECT_EQ(tree_of(folder.path()), expected_tree);
    EXPECT_EQ(tree_of(start.path()), std::vector<std::string>{}) << "made on the current drive";

    // Checked again, everything is there.
    RunResult again = run_in(start.path(), {"-c"});
    EXPECT_EQ(again.out, banner());
  }
}

TEST_P(CheckTest, LongPathsHaveTheirVolumeAsRoot) {
  // "\\?\C:" and "\\?\UNC\server\share" are a long path's root, never
  // tested nor made (the server is not one named "?"); the system reads a
  // long path without turning "/" into "\", so the prefixes below are
  // spelled for it with "\" whatever the list wrote.
  if (!windows_programs()) GTEST_SKIP() << "long paths are Windows paths";
  struct Case {
    std::string disk_path;           ///< "$S": the share's root behind "\\?\UNC"
    std::vector<std::string> made;   ///< as the dialogue shows them
    std::vector<std::string> after;  ///< the drive's folder afterwards
  };
  const std::vector<Case> cases = {
      {"\\\\?\\C:\\BOARD\\FILES",
       {"\\\\?\\C:\\BOARD", "\\\\?\\C:\\BOARD\\FILES"},
       {"BOARD/", "BOARD/FILES/"}},
      {"\\\\?\\C:\\BOARD/FILES\\",
       {"\\\\?\\C:\\BOARD", "\\\\?\\C:\\BOARD/FILES"},
       {"BOARD/", "BOARD/FILES/"}},
      {"\\\\?\\C:\\", {}, {}},
      {"\\\\?\\UNC$S\\FILES\\SUB",
       {"\\\\?\\UNC$S\\FILES", "\\\\?\\UNC$S\\FILES\\SUB"},
       {"FILES/", "FILES/SUB/"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.disk_path);
    TempDir start;
    make_dirs(start / "C:");
    use_drive(start.path());
    NetworkShare share(start / "C:");
    ASSERT_FALSE(share.root().empty()) << "no share could be mapped";
    auto spell = [&share](std::string text) {
      const std::string root = share.root().substr(1);  // "\\SERVER\SHARE" as "\SERVER\SHARE"
      for (std::size_t at = text.find("$S"); at != std::string::npos; at = text.find("$S", at))
        text.replace(at, 2, root);
      return text;
    };
    write_list(start.path(), "/area " + spell(c.disk_path) + " - A long path\n");

    RunResult r = run_in(start.path(), {"-cy"});

    std::vector<std::string> reported;
    for (const std::string& p : c.made) reported.push_back(spell(p));
    EXPECT_EQ(r.out, banner() + made(reported));
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(tree_of(start / "C:"), c.after);
  }
}

TEST_P(CheckTest, PipedAnswersAreBytesOnLinuxAndATextStreamOnWindows) {
  // Four missing directories side by side, one question each. cmd pipes
  // "y", Enter, "n", Enter as y CR LF n CR LF: a Windows program drops the
  // CR in front of each LF, so that the LF ends the answer before it, and
  // ends its input at a Ctrl-Z. A Linux program takes the CR as an answer.
  struct Case {
    std::string input;
    std::string linux_made, windows_made;  ///< A to D: + made, - not
  };
  const std::vector<Case> cases = {
      {"y\r\nn\r\n", "+---", "+---"}, {"y\r\ny\r\ny\r\ny\r\n", "+-+-", "++++"},
      {"\ry\r", "-+--", "-+--"},     // a CR without an LF behind it is no
      {"y\x1ay\n", "+-+-", "+---"},  // a Ctrl-Z ends piped input on Windows
      {"\r\r\n\n", "--+-", "-+--"},
  };
  const std::string names = "ABCD";
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.input));
    TempDir start;
    make_dirs(start / "C:");
    use_drive(start.path());
    write_list(start.path(), "/a C:\\A - A\n/b C:\\B - B\n/c C:\\C - C\n/d C:\\D - D\n");

    RunResult r = run_in(start.path(), {"-c"}, c.input);

    EXPECT_EQ(r.err, "");
    const std::string& made = windows_programs() ? c.windows_made : c.linux_made;
    for (std::size_t k = 0; k < names.size(); ++k)
      EXPECT_EQ(is_directory(start / "C:/" + std::string(1, names[k])), made[k] == '+') << names[k];
  }
}

TEST_P(CheckTest, ReadsOneByteAQuestionAndNothingWithYes) {
  // Whatever the program did not read stays in its input pipe.
  struct Case {
    std::string options, input, out, unread;
  };
  const std::vector<Case> cases = {
      // The line feed behind the last answer is not read ahead.
      {"-c", "y\ny\nleft over\n", question("C:\\P") + question("C:\\P\\Q"), "\nleft over\n"},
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

TEST_P(CheckTest, AtATerminalOneTypedLineAnswersOneQuestion) {
  using namespace std::chrono_literals;
  if (windows_programs())
    GTEST_SKIP() << "wine's console draws the screen with cursor moves and takes Enter as CR; "
                    "the Windows console's answers are tested by the unit tests";
  // Three missing directories side by side. Each line is typed only once
  // its question shows (a question left in the program's buffer would never
  // arrive), and the question after it must not come before its own line.
  struct Case {
    std::vector<std::string> lines;  ///< one typed line per question
    std::vector<bool> made;          ///< A, B and C created
  };
  const std::vector<Case> cases = {
      {{"n\n", "y\n", "n\n"}, {false, true, false}},
      {{"y\n", "n\n", "\n"}, {true, false, true}},            // a bare Enter is yes
      {{"Yes, all\n", "yn\n", "ny\n"}, {true, true, false}},  // the first byte counts
  };
  const std::vector<std::string> names = {"A", "B", "C"};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.lines));
    TempDir start;
    make_dirs(start / "C:");
    write_file(start / list_name, "/a C:\\A - A\n/b C:\\B - B\n/c C:\\C - C\n");

    PtySession tty;
    ASSERT_TRUE(tty.start(GetParam().path, {"-c", list_name}, start.path()));
    std::size_t seen = 0;
    for (std::size_t k = 0; k < names.size(); ++k) {
      const std::string asked = question("C:\\" + names[k]);
      ASSERT_TRUE(tty.wait_for(asked, seen, 10s)) << tty.screen;
      seen = tty.screen.find(asked, seen) + asked.size();
      if (k > 0) {
        EXPECT_EQ(is_directory(start / "C:/" + names[k - 1]), c.made[k - 1]) << names[k - 1];
      }
      ASSERT_TRUE(tty.type(c.lines[k]));
      if (k + 1 < names.size()) {
        ASSERT_TRUE(tty.wait_for(question("C:\\" + names[k + 1]), seen, 10s)) << tty.screen;
        // The line has been used up: the next question waits for a line of its own.
        if (k + 2 < names.size()) {
          EXPECT_FALSE(tty.wait_for(question("C:\\" + names[k + 2]), seen, 300ms))
              << "question " << k + 3 << " came without an answer to question " << k + 2;
        }
      }
    }
    EXPECT_EQ(tty.wait_exit(10s), 0) << tty.screen;
    EXPECT_EQ(tty.screen.find("tvk-cd"), std::string::npos) << tty.screen;
    for (std::size_t k = 0; k < names.size(); ++k)
      EXPECT_EQ(is_directory(start / "C:/" + names[k]), c.made[k]) << names[k];
  }
}

TEST_P(CheckTest, AtATerminalTheEndOfInputAnswersEveryLaterQuestionNo) {
  using namespace std::chrono_literals;
  if (windows_programs())
    GTEST_SKIP() << "wine's console draws the screen with cursor moves and takes Enter as CR; "
                    "the Windows console's answers are tested by the unit tests";
  TempDir start;
  make_dirs(start / "C:");
  write_file(start / list_name, "/a C:\\A - A\n/b C:\\B - B\n/c C:\\C - C\n");

  PtySession tty;
  ASSERT_TRUE(tty.start(GetParam().path, {"-c", list_name}, start.path()));
  ASSERT_TRUE(tty.wait_for(question("C:\\A"), 0, 10s)) << tty.screen;
  ASSERT_TRUE(tty.type(std::string(1, tty.eof_char())));

  // The end of input is seen once; the later questions are still asked but
  // read nothing, so the program ends without waiting for more.
  EXPECT_EQ(tty.wait_exit(10s), 0) << tty.screen;
  EXPECT_NE(tty.screen.find(question("C:\\A") + question("C:\\B") + question("C:\\C")),
            std::string::npos)
      << tty.screen;
  EXPECT_EQ(tree_of(start.path()), (std::vector<std::string>{"C:/"}));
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

  // The file's prefix is reported for what it is, once; nothing below it
  // is tried, and the next line is checked as ever.
  RunResult yes = run_in(start.path(), {"-cy"});
  EXPECT_EQ(yes.out, banner() + made({"C:\\H"}));
  EXPECT_EQ(yes.err, cd_errors({{"C:\\F", not_a_directory()}}));
  EXPECT_EQ(yes.exit_code, 4);

  // Asked, it is not offered for creation either.
  ASSERT_EQ(rmdir((start / "C:/H").c_str()), 0);
  RunResult asked = run_in(start.path(), {"-c"}, "yyy");
  EXPECT_EQ(asked.out, banner() + question("C:\\H"));
  EXPECT_EQ(asked.err, cd_errors({{"C:\\F", not_a_directory()}}));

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

TEST_P(CheckTest, LineThatCannotBeMadeIsReportedOnceAndTheNextLineIsChecked) {
  // Each first line fails below something that is in the way; one report,
  // nothing below it tried, and the next line is made as ever.
  struct Case {
    const char* what;
    std::string blocker;   ///< what is in the way, below the start directory
    std::string reported;  ///< the prefix reported, below the start directory
    int error;
    bool unprivileged;  ///< root may create directories in a read-only one
  };
  const std::vector<Case> cases = {
      {"a read-only directory", "ro", "\\ro\\new", EACCES, true},
      // The file's own prefix is no directory, even for root.
      {"a plain file", "file", "\\file", not_a_directory(), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir start;
    const std::string t = dos_form(start.path());
    if (c.unprivileged) {
      make_dirs(start / c.blocker);
      ASSERT_EQ(chmod((start / c.blocker).c_str(), 0555), 0);
    } else {
      write_file(start / c.blocker, "");
    }
    write_file(start / list_name, "/x " + t + "\\" + c.blocker + "\\new\\sub - Below it\n" +
                                      "/ok " + t + "\\ok - The next line\n");
    RunSetup how{.args = {"-cy", list_name}, .cwd = start.path()};
    if (c.unprivileged && geteuid() == 0) {
      ASSERT_EQ(chmod(start.path().c_str(), 0777), 0);
      if (std::optional<std::string> refused =
              unprivileged_run_refused(GetParam().path, start.path())) {
        RecordProperty("skipped", std::string(c.what) + ": " + *refused);
        continue;
      }
      how.wrapper = shell_wrapper("", as_unprivileged());
    }

    RunResult r = run_program(GetParam().path, how);

    EXPECT_EQ(r.out, banner() + made({t + "\\ok"}));
    EXPECT_EQ(r.err, cd_errors({{t + c.reported, c.error}}));
    EXPECT_EQ(r.exit_code, 4);
    EXPECT_FALSE(exists(start / c.blocker + "/new"));
    EXPECT_TRUE(is_directory(start / "ok"));
  }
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
    EXPECT_EQ(map->rfind(crlf("ROADMAP generated by " + std::string(GetParam().banner) + "\n"), 0),
              0u)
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
  RunResult r = run_program(
      GetParam().path,
      {.args = {"-c", "-rmap.txt", top / "list"}, .cwd = top / "gone", .remove_cwd = true});
  EXPECT_EQ(r.exit_code, 4);
  EXPECT_EQ(r.out, banner());
  EXPECT_EQ(r.err, stream_text("tvk: start directory: No such file or directory\n"
                               "tvk: map.txt: No such file or directory\n"));
  EXPECT_FALSE(exists(top / "dest/sub/map.txt"));
  EXPECT_FALSE(exists(top / "map.txt"));
}

TEST_P(CheckTest, StartDirectoryThatCannotBeEnteredAgainIsReported) {
  // The program starts in a directory that it may not enter (root, who
  // may enter any, runs it as nobody). Neither the handle nor the path
  // brings it back: the line with a relative path and the return after
  // the check each say so, and the relative roadmap name is taken from
  // where the check ended.
  TempDir top;
  ASSERT_EQ(chmod(top.path().c_str(), 0755), 0);
  make_dirs(top / "start");
  make_dirs(top / "board/pub");
  ASSERT_EQ(chmod((top / "board/pub").c_str(), 0777), 0);
  write_file(top / "list", "/pub " + dos_form(top / "board/pub") +
                               " x Pub\n"
                               "/rel AREA\\SUB x Relative\n");
  if (std::optional<std::string> refused = unprivileged_run_refused(GetParam().path, top.path()))
    GTEST_SKIP() << *refused;
  RunResult r =
      run_program(GetParam().path, {.args = {"-c", "-rmap.txt", top / "list"},
                                    .cwd = top / "start",
                                    .wrapper = shell_wrapper("chmod 0 . && ", as_unprivileged())});
  EXPECT_EQ(r.exit_code, 4);
  EXPECT_EQ(r.out, banner() + question("AREA\\SUB"));  // a first component is never tested
  const std::string denied = std::string("tvk: start directory: ") + std::strerror(EACCES) + "\n";
  EXPECT_EQ(r.err, denied + denied);
  EXPECT_TRUE(exists(top / "board/pub/map.txt"));
  EXPECT_FALSE(exists(top / "board/pub/AREA/SUB"));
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
              (std::vector<std::string>{"C:/", "C:/HIDDEN/", "C:/PUB/", "C:/ROOT/", "C:/SHORT/",
                                        "C:/TAIL/"}));
  }
}

// ---------------------------------------------------------------------------
// Deep missing paths.

TEST_P(CheckTest, LongMissingPathIsCreatedToItsEnd) {
  // 600 missing components, 6.6 KB: longer than the system takes in one
  // path, so each level must be made from inside the one above it.
  // Windows makes and enters directory paths of 247 characters at most
  // (wine's drive for the Unix root, "Z:", in front of the path): there
  // the levels down to that limit are made, and each deeper one is
  // reported, once for the line.
  const std::size_t longest = windows_programs() ? 247 : std::string::npos;
  TempDir start;
  std::vector<std::string> parts;
  std::string disk_path = dos_form(start.path()), expected = banner(), errors, asked;
  std::size_t makeable = 0;
  for (int i = 0; i < 600; ++i) {
    parts.push_back("level-" + std::to_string(1000 + i));
    disk_path += "\\" + parts.back();
    if (windows_programs() && 2 + disk_path.size() > longest) {
      // The first level too long is reported, and the rest of the line is
      // not tried; asked, it is offered first.
      if (errors.empty()) {
        errors = stream_text("tvk-cd: <" + disk_path + ">: " + std::strerror(ENAMETOOLONG) + "\n");
        asked = question(disk_path);
      }
    } else {
      expected += stream_text("made dir: <" + disk_path + ">\n");
      ++makeable;
    }
  }
  ASSERT_GT(disk_path.size(), 6600u);
  write_file(start / list_name, "/deep " + disk_path + " x Deep\n");

  RunResult made_run = run_in(start.path(), {"-cy"});
  EXPECT_EQ(made_run.err, errors);
  EXPECT_EQ(made_run.exit_code, errors.empty() ? 0 : 4);
  EXPECT_TRUE(made_run.out == expected)
      << made_run.out.size() << " bytes of output, " << expected.size() << " expected";

  // Checked again, every level made exists: nothing to ask but the first
  // level too long, which is declined (no input); a deeper one is too long
  // to be entered, and reported once.
  RunResult again = run_in(start.path(), {"-c"});
  EXPECT_TRUE(again.out == banner() + asked) << again.out.size() << " bytes of output";
  if (windows_programs()) {
    EXPECT_EQ(std::count(again.err.begin(), again.err.end(), '\n'), 1) << again.err;
    EXPECT_NE(again.err.find(std::strerror(ENAMETOOLONG)), std::string::npos) << again.err;
  } else {
    EXPECT_EQ(again.err.substr(0, 200), "");
  }
  EXPECT_EQ(take_down_chain(start.path(), parts), makeable);
}

TEST_P(CheckTest, CreatingADeepPathTakesTimeInProportionToItsDepth) {
  if (!test_wrapper().empty()) GTEST_SKIP() << "a wrapper's own cost swamps the figures";
  // The fastest of three runs each, standard output thrown away (its
  // "made dir" lines grow with the square of the depth by themselves); for
  // a path four times as deep a linear walk takes about four times as long
  // (less, as the start costs the same), one that resolves the whole
  // prefix at every level sixteen times.
  auto seconds = [&](int levels) {
    double best = 1e9;
    for (int run = 0; run < 3; ++run) {
      TempDir start;
      std::string disk_path = dos_form(start.path());
      for (int i = 0; i < levels; ++i) disk_path += "\\a";
      write_file(start / list_name, "/deep " + disk_path + " x Deep\n");
      auto begin = std::chrono::steady_clock::now();
      RunResult r = run_program(GetParam().path, {.args = {"-cy", list_name},
                                                  .cwd = start.path(),
                                                  .wrapper = shell_wrapper("", "", " >/dev/null")});
      std::chrono::duration<double> took = std::chrono::steady_clock::now() - begin;
      EXPECT_EQ(r.err, "");
      EXPECT_EQ(r.exit_code, 0);
      best = std::min(best, took.count());
      EXPECT_EQ(take_down_chain(start.path(), std::vector<std::string>(levels, "a")),
                static_cast<std::size_t>(levels));
    }
    return best;
  };
  // Depths large enough that starting the program is a small part of the
  // shallow run's time, and a margin that a loaded machine's jitter does
  // not reach: a walk that grows with the square of the depth scores
  // about 15 here.
  double shallow = seconds(1000), deep = seconds(4000);
  RecordProperty("seconds_1000_levels", std::to_string(shallow));
  RecordProperty("seconds_4000_levels", std::to_string(deep));
  EXPECT_LT(deep, 8 * shallow) << "1000 levels: " << shallow << " s, 4000 levels: " << deep << " s";
}

INSTANTIATE_TEST_SUITE_P(AllPrograms, CheckTest, ::testing::ValuesIn(all_programs()),
                         program_test_name);

}  // namespace

// Reports tell the truth and name what they are about: the check reports a
// directory that cannot be entered with its reason (once for its line,
// without offering to create it), takes a directory that another run made
// meanwhile as existing, and standard output that cannot be written is
// reported once.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "harness.h"
#include "target.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string question(const std::string& prefix) {
  return "<" + prefix + "> doesn't exist! create? (Y/n) ";
}

/// How many times `what` occurs in `text`.
std::size_t count_of(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

class ReportsTest : public ProgramTest {
 protected:
  std::string banner_line() const { return stream_text(std::string(GetParam().banner) + "\n"); }
  TempDir dir;
};

TEST_P(ReportsTest, TwoChecksAtOnceMakeEveryDirectoryOnceAndReportNothing) {
  // Two runs create the same 3,000 directories at the same time: a
  // directory that the other run made first counts as existing.
  std::string list;
  const int count = 3000;
  auto area = [](int i) {
    std::string name(1, 'a');
    name += std::to_string(i % 30);
    name += "/d";
    name += std::to_string(i);
    return name;
  };
  for (int i = 0; i < count; ++i) {
    list += '/';
    list += std::to_string(i);
    list += ' ';
    list += dir / area(i);
    list += " x Area\n";
  }
  write_file(dir / "list", list);
  Process first, second;
  ASSERT_TRUE(first.start(GetParam().path, {.args = {"-cy", dir / "list"}, .cwd = dir.path()}));
  ASSERT_TRUE(second.start(GetParam().path, {.args = {"-cy", dir / "list"}, .cwd = dir.path()}));
  RunResult one = first.finish(120s), two = second.finish(120s);
  EXPECT_EQ(one.err, "");
  EXPECT_EQ(two.err, "");
  EXPECT_EQ(one.exit_code, 0);
  EXPECT_EQ(two.exit_code, 0);
  // Each directory made once, by one of the two, and reported by it.
  EXPECT_EQ(count_of(one.out, "made dir: <") + count_of(two.out, "made dir: <"),
            static_cast<std::size_t>(count + 30));
  for (int i = 0; i < count; i += 97) EXPECT_TRUE(is_directory(dir / area(i))) << i;
}

TEST_P(ReportsTest, DirectoryThatExistsButCannotBeEnteredIsReportedWithItsReason) {
  // Each line's second prefix fails for another reason than "does not
  // exist": it is reported with that reason, once, and neither it nor
  // anything below it is offered; the next line is asked as ever.
  struct Case {
    const char* what;
    std::string prefix;  ///< below the test's directory
    int error;
    bool linux_only;
  };
  const std::string t = dir.path();
  const std::vector<Case> cases = {
      {"a plain file", "file", ENOTDIR, false},
      {"a loop of links", "loop", ELOOP, true},
      {"a name too long", std::string(300, 'n'), ENAMETOOLONG, true},
      {"a link whose target is gone", "gone", EEXIST, true},
  };
  write_file(dir / "file", "");
  fs::create_symlink("loop2", dir / "loop");
  fs::create_symlink("loop", dir / "loop2");
  fs::create_symlink("nowhere", dir / "gone");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.linux_only && windows_programs()) continue;
    write_file(dir / "list",
               "/x " + t + "/" + c.prefix + "/sub x Area\n" + "/next " + t + "/next x Next\n");
    RunResult r = run_program(GetParam().path, {.args = {"-c", "list"}, .input = "yyyy", .cwd = t});
    EXPECT_EQ(r.out, banner_line() + question(t + "/next"));
    EXPECT_EQ(r.err, stream_text("tvk-cd: <" + t + "/" + c.prefix + ">: " + std::strerror(c.error) +
                                 "\n"));
    EXPECT_EQ(r.exit_code, 4);
    EXPECT_TRUE(is_directory(dir / "next"));
    fs::remove(dir / "next");
  }
}

TEST_P(ReportsTest, DirectoryThatMayNotBeEnteredIsReportedNotOffered) {
  // As an unprivileged user: a directory exists that the user may not
  // enter. Reported as such, not offered for creation.
  if (windows_programs()) GTEST_SKIP() << "the permissions of Linux";
  const std::string t = dir.path();
  ASSERT_EQ(chmod(t.c_str(), 0755), 0);
  if (std::optional<std::string> refused = unprivileged_run_refused(GetParam().path, t))
    GTEST_SKIP() << *refused;
  fs::create_directory(dir / "locked");
  ASSERT_EQ(chmod((dir / "locked").c_str(), 0700), 0);
  if (geteuid() != 0) {
    ASSERT_EQ(chmod((dir / "locked").c_str(), 0), 0);
  }
  write_file(dir / "list", "/x " + t + "/locked/sub x Locked\n");
  RunResult r = run_program(GetParam().path, {.args = {"-c", t + "/list"},
                                              .input = "yyyy",
                                              .cwd = "/",
                                              .wrapper = shell_wrapper("", as_unprivileged())});
  EXPECT_EQ(r.out, banner_line());
  EXPECT_EQ(r.err, "tvk-cd: <" + t + "/locked>: " + std::strerror(EACCES) + "\n");
  EXPECT_EQ(r.exit_code, 4);
}

TEST_P(ReportsTest, StandardOutputThatCannotBeWrittenIsReportedOnce) {
  if (windows_programs()) GTEST_SKIP() << "the standard output of Linux";
  struct Case {
    const char* what;
    std::string before, redirect;
    int error;
  };
  const std::vector<Case> cases = {
      {"closed", "", " >&-", EBADF},
      {"full", "", " >/dev/full", ENOSPC},
      // The pipe's reader is gone before the program starts; SIGPIPE is
      // ignored, so the write fails.
      {"a broken pipe", "trap '' PIPE; { sleep 0.3; ", "; } | true", EPIPE},
  };
  const std::string t = dir.path();
  write_file(dir / "list", "/a " + t + "/made x Made\n/b " + t + "/made/too x Too\n");
  for (const Case& c : cases) {
    // A wrapper's own files (valgrind's log) would take the closed place.
    if (c.error == EBADF && !test_wrapper().empty()) continue;
    for (const char* option : {"-cy", "-rcon"}) {
      SCOPED_TRACE(std::string(c.what) + ", " + option);
      fs::remove_all(dir / "made");
      std::vector<std::string> wrapper = shell_wrapper(c.before, "", c.redirect);
      if (c.before.size()) {  // the program inside a braced group, not exec'd
        std::string words;
        for (const std::string& w : test_wrapper()) words += w + " ";
        wrapper = {"/bin/sh", "-c", c.before + words + "\"$0\" \"$@\"" + c.redirect};
      }
      RunResult r =
          run_program(GetParam().path, {.args = {option, "list"}, .cwd = t, .wrapper = wrapper});
      EXPECT_EQ(r.err, "tvk: standard output: " + std::string(std::strerror(c.error)) + "\n");
      if (c.error != EPIPE) {  // there the pipe's end gives the shell's exit code
        EXPECT_EQ(r.exit_code, 4);
      }
      EXPECT_EQ(is_directory(dir / "made/too"), std::string(option) == "-cy");
    }
  }
}

TEST_P(ReportsTest, ControlBytesOfANameAreShownInCaretNotation) {
  // A disk path that holds escape sequences must not rewrite the screen:
  // the question, "made dir:" and the reports show each control byte as
  // "^" and a letter. The roadmap keeps the list's bytes. Windows takes no
  // name with control bytes (an invalid argument): there each run reports
  // the name instead of asking about it or making it.
  const std::string t = dir.path();
  const std::string name = "a\x1b[2J\x1b[Hb\x07\x7f", shown = "a^[[2J^[[Hb^G^?";
  const std::string refused =
      stream_text("tvk-cd: <" + t + "/" + shown + ">: " + std::strerror(EINVAL) + "\n");
  write_file(dir / "list", "/v\x1b[1m " + t + "/" + name + " x Desc \x1b[31mred\n");

  // Asked, declined: the question.
  RunResult asked = run_program(GetParam().path, {.args = {"-c", "list"}, .input = "n", .cwd = t});
  if (windows_programs()) {
    EXPECT_EQ(asked.out, banner_line());
    EXPECT_EQ(asked.err, refused);
  } else {
    EXPECT_EQ(asked.out, banner_line() + question(t + "/" + shown));
    EXPECT_EQ(asked.err, "");
  }

  // Made at once: "made dir:".
  RunResult made =
      run_program(GetParam().path, {.args = {"-cy", "-d", "-rmap.txt", "list"}, .cwd = t});
  if (windows_programs()) {
    EXPECT_EQ(made.out, banner_line());
    EXPECT_EQ(made.err, refused);
  } else {
    EXPECT_EQ(made.out, banner_line() + "made dir: <" + t + "/" + shown + ">\n");
    EXPECT_EQ(made.err, "");
    EXPECT_TRUE(is_directory(dir / name));
  }
  EXPECT_EQ(read_file(dir / "map.txt"),
            crlf(std::string("ROADMAP generated by ") + GetParam().banner + "\n/\n`- v\x1b[1m" +
                 std::string(32, ' ') + "Desc \x1b[31mred\n"));

  // Reports of the program's own, of names typed on the command line: the
  // roadmap's and the list's.
  const int missing = windows_programs() ? EINVAL : ENOENT;
  RunResult typed =
      run_program(GetParam().path, {.args = {"-rno\x1b]0;x\x07/map", "list"}, .cwd = t});
  EXPECT_EQ(typed.err,
            stream_text("tvk: no^[]0;x^G/map: " + std::string(std::strerror(missing)) + "\n"));
  EXPECT_EQ(typed.exit_code, 4);
  RunResult list = run_program(GetParam().path, {.args = {"-c", "li\x1bst"}, .cwd = t});
  EXPECT_EQ(list.err, stream_text("tvk: li^[st: " + std::string(std::strerror(missing)) + "\n"));
}

INSTANTIATE_TEST_SUITE_P(AllPrograms, ReportsTest, ::testing::ValuesIn(all_programs()),
                         program_test_name);

}  // namespace

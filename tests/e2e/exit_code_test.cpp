// The exit code a script tests: 0 when the run reported nothing, 4 when it
// reported a failure on standard error (or would have, had standard error
// taken the report), 1 and 2 for the usage texts.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "harness.h"
#include "target.h"

namespace {

class ExitCodeTest : public ProgramTest {
 protected:
  TempDir dir;
};

TEST_P(ExitCodeTest, TellsAFailedRunFromACleanOne) {
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::string input;
    int exit_code;
    bool reports;          ///< something on standard error
    std::string redirect;  ///< applied by a shell, Linux programs only
  };
  const std::string t = dir.path();
  write_file(dir / "list", "/a " + t + "/a x Area\n/a/b " + t + "/a/b x Below\n");
  write_file(dir / "file", "");
  write_file(dir / "below-file", "/f " + t + "/file/sub x Below a file\n");
  const std::vector<Case> cases = {
      {"a roadmap", {"-d", "-rmap.txt", "list"}, "", 0, false, ""},
      {"a check that makes every directory", {"-cy", "list"}, "", 0, false, ""},
      {"questions answered no", {"-c", "list"}, "nn", 0, false, ""},
      {"the end of input answers no", {"-c", "list"}, "", 0, false, ""},
      {"the short usage", {}, "", 1, false, ""},
      {"the full usage", {"-z", "list"}, "", 2, false, ""},
      {"a missing list", {"-d", "-rmap.txt", "nosuch.000"}, "", 4, true, ""},
      {"a list that is a directory", {"-c", "."}, "", 4, true, ""},
      {"a roadmap in a missing directory", {"-rno/map.txt", "list"}, "", 4, true, ""},
      {"a roadmap that names the list", {"-rlist", "list"}, "", 4, true, ""},
      {"a directory not made (its parent declined)", {"-c", "list"}, "nny", 4, true, ""},
      {"a directory not entered (a file)", {"-c", "below-file"}, "", 4, true, ""},
      {"standard output full", {"-cy", "list"}, "", 4, true, " >/dev/full"},
      {"standard error closed", {"-rno/map.txt", "list"}, "", 4, false, " 2>&-"},
      {"standard error full", {"-rno/map.txt", "list"}, "", 4, false, " 2>/dev/full"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (!c.redirect.empty() && windows_programs()) continue;
    // A wrapper's own files (valgrind's log) would take the closed place.
    if (c.redirect == " 2>&-" && !test_wrapper().empty()) continue;
    std::filesystem::remove_all(dir / "a");
    std::filesystem::remove(dir / "map.txt");
    RunSetup how{.args = c.args, .input = c.input, .cwd = t};
    if (!c.redirect.empty()) how.wrapper = shell_wrapper("", "", c.redirect);
    RunResult r = run_program(GetParam().path, how);
    EXPECT_EQ(r.exit_code, c.exit_code) << r.err;
    EXPECT_EQ(!r.err.empty(), c.reports) << r.err;
  }
}

INSTANTIATE_TEST_SUITE_P(AllPrograms, ExitCodeTest, ::testing::ValuesIn(all_programs()),
                         program_test_name);

}  // namespace

// The runner that starts every program of the end-to-end tests: what each
// started program gets from it, whatever ran before.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>

#include "harness.h"

namespace {

using namespace std::chrono_literals;

/// The "SigIgn" mask of /proc/self/status as a number; nullopt when absent.
std::optional<unsigned long long> ignored_signals(const std::string& status) {
  std::istringstream lines(status);
  for (std::string line; std::getline(lines, line);)
    if (line.starts_with("SigIgn:")) return std::stoull(line.substr(7), nullptr, 16);
  return std::nullopt;
}

TEST(RunnerTest, ProgramStartsWithBrokenPipesDeadlyEvenWhenTheTestsIgnoreThem) {
  // An ignored signal stays ignored across exec; a test binary started by a
  // tool that ignores SIGPIPE, or a runner that ignores it for its own
  // writes, would hand that on and turn a closed output into EPIPE.
  auto saved = signal(SIGPIPE, SIG_IGN);
  RunResult first = run_program("/bin/cat", {.args = {"/proc/self/status"}, .wrapper = {"env"}});
  RunResult second = run_program("/bin/cat", {.args = {"/proc/self/status"}, .wrapper = {"env"}});
  signal(SIGPIPE, saved);
  for (const RunResult* r : {&first, &second}) {
    EXPECT_EQ(r->exit_code, 0) << r->err;
    std::optional<unsigned long long> mask = ignored_signals(r->out);
    ASSERT_TRUE(mask) << r->out;
    EXPECT_EQ(*mask & (1ull << (SIGPIPE - 1)), 0u) << "SIGPIPE is ignored in the program";
  }
}

/// Sets TVK_TEST_WRAPPER for the life of the object.
class WrapperSetting {
 public:
  explicit WrapperSetting(const char* words) {
    if (const char* old = std::getenv("TVK_TEST_WRAPPER")) saved_ = old;
    setenv("TVK_TEST_WRAPPER", words, 1);
  }
  ~WrapperSetting() {
    if (saved_)
      setenv("TVK_TEST_WRAPPER", saved_->c_str(), 1);
    else
      unsetenv("TVK_TEST_WRAPPER");
  }

 private:
  std::optional<std::string> saved_;
};

TEST(RunnerTest, WrapperGoesInFrontOfTheProgramOnPipesAndOnATerminal) {
  // echo shows the words it was given: the wrapper's own, then the
  // program and its arguments, each once.
  WrapperSetting wrapper(" /bin/echo  wrapped: ");
  RunResult piped = run_program("/no/such/tvk", {.args = {"-c", "list"}, .input = "y"});
  EXPECT_EQ(piped.out, "wrapped: /no/such/tvk -c list\n");
  EXPECT_EQ(piped.exit_code, 0);
  EXPECT_EQ(piped.unread_input, "y");

  Process tty;
  ASSERT_TRUE(tty.start("/no/such/tvk", {.args = {"-c", "list"}}, Process::Console::terminal));
  RunResult shown = tty.finish(10s);
  EXPECT_EQ(shown.out, "wrapped: /no/such/tvk -c list\r\n");
  EXPECT_EQ(shown.exit_code, 0);

  // A wrapper given with the run goes in front instead.
  RunResult own = run_program("/no/such/tvk", {.args = {"x"}, .wrapper = {"/bin/echo", "own"}});
  EXPECT_EQ(own.out, "own /no/such/tvk x\n");
}

TEST(RunnerTest, ProgramThatCannotBeStartedEndsWithItsReason) {
  RunResult r = run_program("/no/such/tvk", {.wrapper = {"env", "--"}});
  EXPECT_EQ(r.exit_code, 127);
  RunResult direct = run_program("/no/such/tvk", {.cwd = "/no/such/dir"});
  EXPECT_EQ(direct.exit_code, 126);
  EXPECT_EQ(direct.err, "tvk_e2e_tests: cannot enter /no/such/dir: No such file or directory\n");
}

}  // namespace

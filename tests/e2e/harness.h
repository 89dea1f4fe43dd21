// Running the built programs for end-to-end tests.
//
// Every program run goes through one runner (Process, and run_program on top
// of it), so the programs under test and the tool that runs them are chosen
// in one place, from the environment:
//
//   TVK_TEST_PROGRAMS        the programs to test, comma-separated, such as
//                            "tvk-dll,tvk-dos"; the instances of the others
//                            are skipped. Unset: all three.
//   TVK_TEST_PROGRAM_DIR     the directory that holds the programs, such as
//                            another build's (a cross build); unset: the
//                            programs this build made.
//   TVK_TEST_PROGRAM_SUFFIX  appended to each program's name in that
//                            directory, such as ".exe".
//   TVK_TEST_WRAPPER         a command put in front of the program, and only
//                            the program, in every run; its words are split
//                            at blanks: "valgrind -q", "wine",
//                            "qemu-aarch64 -L /usr/aarch64-linux-gnu".
//
// The test binary itself stays a program of the machine it runs on.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

/// The three programs built from the same sources.
struct Program {
  const char* name;  ///< "tvk", "tvk-dll" or "tvk-dos"
  const char* path;
  const char* banner;  ///< the banner text, without its line feed
};
/// All three programs, whichever TVK_TEST_PROGRAMS selects, so that the
/// list of test instances is the same in every run.
const std::vector<Program>& all_programs();
/// True when TVK_TEST_PROGRAMS selects `p` (or is unset).
bool program_selected(const Program& p);
/// Names a program in test output.
inline void PrintTo(const Program& p, std::ostream* os) { *os << p.name; }
/// Names a test instance after its program ("tvk_dll" for tvk-dll), for
/// INSTANTIATE_TEST_SUITE_P over all_programs().
std::string program_test_name(const ::testing::TestParamInfo<Program>& info);
/// The first selected program: tvk, unless TVK_TEST_PROGRAMS leaves it out.
const Program& main_program();

/// A fixture for tests run once per program (INSTANTIATE_TEST_SUITE_P over
/// all_programs()): the instances of programs that TVK_TEST_PROGRAMS leaves
/// out are skipped. A fixture that overrides SetUp() calls this one first.
class ProgramTest : public ::testing::TestWithParam<Program> {
 protected:
  void SetUp() override;
  const Program& program() const { return GetParam(); }
};

/// The words of TVK_TEST_WRAPPER; empty when it is unset.
std::vector<std::string> test_wrapper();

/// A wrapper that runs the program from a shell: `before`, then the
/// program with its words, behind `in_front` and the test run's own
/// wrapper, with `redirect` applied.
std::vector<std::string> shell_wrapper(const std::string& before, const std::string& in_front = "",
                                       const std::string& redirect = "");

/// The words that put a program in the hands of the unprivileged user
/// nobody when the tests run as root; empty otherwise, where the tests'
/// own user is unprivileged already.
std::string as_unprivileged();

/// Why an unprivileged user cannot run `program` in `dir` here (no
/// setpriv, or a directory on the way to either closed to others), or
/// nothing when it can: it then shows its short usage, run with no words.
std::optional<std::string> unprivileged_run_refused(const std::string& program,
                                                    const std::string& dir);

/// What a run left behind.
struct RunResult {
  std::string out;     ///< standard output (on a terminal: everything it showed)
  std::string err;     ///< standard error
  int exit_code = -1;  ///< -1 when the program did not exit normally
  int signal = 0;      ///< the signal that ended it, if any
  /// What the program left unread of its piped standard input.
  std::string unread_input;
};

/// How to run a program.
struct RunSetup {
  std::vector<std::string> args;     ///< words after the program's name
  std::optional<std::string> input;  ///< standard input; nullopt: /dev/null
  bool close_stdin = false;          ///< start with standard input closed
  std::string cwd;                   ///< working directory; empty: the test's
  int timeout_seconds = 60;          ///< the program is killed after this
  /// e.g. {"valgrind", "-q"}; empty: the words of $TVK_TEST_WRAPPER, if set
  std::vector<std::string> wrapper;
  /// Remove `cwd` once it is current, before the program starts, so that
  /// the program starts in a directory that no longer exists.
  bool remove_cwd = false;
};

/// A program started by the runner, for tests that talk to it while it
/// runs. Its output collects in `out` and `err` as it is read. It is killed
/// when the object dies while it still runs.
class Process {
 public:
  using Clock = std::chrono::steady_clock;
  enum class Console {
    pipes,     ///< standard input, output and error are pipes (or as `how` says)
    terminal,  ///< all three are a new pseudo-terminal; `out` gets what it shows
  };

  Process() = default;
  ~Process();
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  /// Starts `program` as `how` says, behind the wrapper. On a terminal,
  /// `how.input` is typed at once and `close_stdin` does not apply. False
  /// (and a test failure) when it could not be started.
  bool start(const std::string& program, const RunSetup& how, Console console = Console::pipes);

  /// Sends `bytes` to the program's standard input, or types them at its
  /// terminal; what does not fit at once is sent while waiting. False (and
  /// a test failure) when its input is not open for sending.
  bool send(std::string_view bytes);
  /// Reads the program's output, and sends pending input, until `done`
  /// holds, `timeout` passes or the output ends. Returns done().
  bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds timeout);
  /// wait_until `out` holds `text` at or behind `from`.
  bool wait_for(std::string_view text, std::size_t from, std::chrono::milliseconds timeout);
  /// Ends the program's input once pending input is sent (a pipe is
  /// closed; a terminal stays), reads its output to the end and collects
  /// its exit. A program still running after `timeout` is killed.
  RunResult finish(std::chrono::milliseconds timeout);
  /// The byte that, typed at the start of a line, ends a terminal's input.
  char eof_char() const;

  std::string out;  ///< standard output read so far (on a terminal: the screen)
  std::string err;  ///< standard error read so far

 private:
  /// One round of reading output and sending input, until `deadline` at most.
  void pump(Clock::time_point deadline);
  /// Sends what the input takes without waiting; ends it when asked to.
  void flush_input();

  pid_t pid_ = -1;
  int in_ = -1;       ///< writes the program's input
  int in_read_ = -1;  ///< the input pipe's read end, for what is left unread
  int out_ = -1;
  int err_ = -1;
  int terminal_ = -1;    ///< the terminal's master side, for its settings
  std::string pending_;  ///< input not sent yet
  bool end_input_ = false;
};

/// Runs `program` as `how` says, through Process, and collects its output.
RunResult run_program(const std::string& program, const RunSetup& how);

/// A fresh directory below the system's temporary directory, removed with
/// everything in it (read-only parts included) when the object dies.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  /// path() + "/" + name
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

/// Writes `bytes` to `path`, replacing it.
void write_file(const std::string& path, const std::string& bytes);
/// Returns the bytes of `path`; nullopt when it cannot be read.
std::optional<std::string> read_file(const std::string& path);
/// True when `path` names a directory.
bool is_directory(const std::string& path);
/// The names in the directory `dir`, sorted.
std::vector<std::string> names_in(const std::string& dir);
/// Turns LF into CR LF, for expected roadmap bytes.
std::string crlf(const std::string& text);
/// A list of `lines` directories below the root, named `stem` and a
/// number, whose roadmap takes about 25 bytes a line.
std::string wide_list(int lines, const std::string& stem = "area");

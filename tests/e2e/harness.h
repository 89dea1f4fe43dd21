// Running the built programs for end-to-end tests.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

/// The three programs built from the same sources.
struct Program {
  const char* name;  ///< "tvk", "tvk-dll" or "tvk-dos"
  const char* path;
  const char* banner;  ///< the banner text, without its line feed
};
const std::vector<Program>& all_programs();
/// Names a program in test output.
inline void PrintTo(const Program& p, std::ostream* os) { *os << p.name; }
/// Names a test instance after its program ("tvk_dll" for tvk-dll), for
/// INSTANTIATE_TEST_SUITE_P over all_programs().
std::string program_test_name(const ::testing::TestParamInfo<Program>& info);
const Program& main_program();  ///< tvk

/// What a run left behind.
struct RunResult {
  std::string out;  ///< standard output
  std::string err;  ///< standard error
  int exit_code = -1;  ///< -1 when the program did not exit normally
  int signal = 0;      ///< the signal that ended it, if any
};

/// How to run a program.
struct RunSpec {
  std::vector<std::string> args;  ///< words after the program's name
  std::optional<std::string> input;  ///< standard input; nullopt: /dev/null
  bool close_stdin = false;          ///< start with standard input closed
  std::string cwd;                   ///< working directory; empty: the test's
  int timeout_seconds = 60;          ///< the program is killed after this
  /// e.g. {"valgrind", "-q"}; empty: the words of $TVK_TEST_WRAPPER, if set
  std::vector<std::string> wrapper;
};

/// Runs `program` as `how` says and collects its output.
RunResult run_program(const std::string& program, const RunSpec& how);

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
/// Turns LF into CR LF, for expected roadmap bytes.
std::string crlf(const std::string& text);

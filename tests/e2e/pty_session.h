// Running a program on a pseudo-terminal, for tests of what an operator at
// a console sees. Header-only: the end-to-end test list takes *_test.cpp
// files alone. (Not "pty.h": that would hide the system header of the name.)
#pragma once

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <string>
#include <string_view>
#include <vector>

/// A program running with a pseudo-terminal as its standard input, output
/// and error. Everything the program has written to the terminal, echoed
/// input included, collects in `screen`. The program is killed when the
/// session dies while it still runs.
class PtySession {
 public:
  using Clock = std::chrono::steady_clock;

  /// Starts `program` with `args` in `cwd`. False when no terminal or no
  /// process could be had.
  bool start(const std::string& program, const std::vector<std::string>& args,
             const std::string& cwd) {
    std::vector<std::string> words = {program};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);

    pid_ = forkpty(&master_, nullptr, nullptr, nullptr);
    if (pid_ < 0) return false;
    if (pid_ == 0) {
      if (chdir(cwd.c_str()) != 0) _exit(126);
      execv(argv[0], argv.data());
      _exit(127);
    }
    return true;
  }

  ~PtySession() {
    if (pid_ > 0 && !exited_) {
      kill(pid_, SIGKILL);
      while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {}
    }
    if (master_ >= 0) close(master_);
  }
  PtySession() = default;
  PtySession(const PtySession&) = delete;
  PtySession& operator=(const PtySession&) = delete;

  /// Reads the terminal until `screen` holds `text` at or behind `from`, or
  /// until `timeout` passes or the terminal closes. True when it appeared.
  bool wait_for(std::string_view text, std::size_t from, std::chrono::milliseconds timeout) {
    auto deadline = Clock::now() + timeout;
    while (screen.find(text, from) == std::string::npos) {
      if (!read_some(deadline)) return false;
    }
    return true;
  }

  /// Types `bytes` on the terminal's keyboard.
  bool type(std::string_view bytes) {
    while (!bytes.empty()) {
      ssize_t n = write(master_, bytes.data(), bytes.size());
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
  }

  /// The byte that, typed at the start of a line, ends the terminal's input.
  char eof_char() const {
    termios t;
    if (tcgetattr(master_, &t) != 0) return '\x04';
    return static_cast<char>(t.c_cc[VEOF]);
  }

  /// Waits up to `timeout` for the program to end, reading the terminal
  /// meanwhile so that it never blocks on output. Returns its exit code, or
  /// -1 when it was still running (it is killed then) or ended by a signal.
  int wait_exit(std::chrono::milliseconds timeout) {
    auto deadline = Clock::now() + timeout;
    for (;;) {
      int status = 0;
      pid_t got = waitpid(pid_, &status, WNOHANG);
      if (got == pid_) {
        exited_ = true;
        // Collect what is still buffered in the terminal.
        while (read_some(Clock::now() + std::chrono::milliseconds(50))) {}
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      if (got < 0 && errno != EINTR) return -1;
      if (Clock::now() >= deadline) return -1;
      read_some(std::min(deadline, Clock::now() + std::chrono::milliseconds(20)));
    }
  }

  std::string screen;  ///< everything read from the terminal so far

 private:
  /// One read from the terminal, waiting until `deadline` at most. False on
  /// timeout, or when the terminal has no writer left (Linux answers EIO).
  bool read_some(Clock::time_point deadline) {
    for (;;) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      if (left.count() <= 0) return false;
      pollfd fd = {master_, POLLIN, 0};
      int rc = poll(&fd, 1, static_cast<int>(left.count()));
      if (rc < 0 && errno == EINTR) continue;
      if (rc <= 0) return false;
      char buf[4096];
      ssize_t n = read(master_, buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      screen.append(buf, static_cast<std::size_t>(n));
      return true;
    }
  }

  pid_t pid_ = -1;
  int master_ = -1;
  bool exited_ = false;
};

// Running a program on a pseudo-terminal, for tests of what an operator at
// a console sees: the runner's Process on a terminal, with the names that
// the terminal tests use. (Not "pty.h": that would hide the system header
// of the name.)
#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "harness.h"

/// A program running with a pseudo-terminal as its standard input, output
/// and error, behind the wrapper like every other run. Everything the
/// program has written to the terminal, echoed input included, collects in
/// `screen`. The program is killed when the session dies while it still runs.
class PtySession : public Process {
 public:
  /// Starts `program` with `args` in `cwd`. False when no terminal or no
  /// process could be had.
  bool start(const std::string& program, const std::vector<std::string>& args,
             const std::string& cwd) {
    return Process::start(program, {.args = args, .cwd = cwd}, Console::terminal);
  }

  /// Types `bytes` on the terminal's keyboard.
  bool type(std::string_view bytes) { return send(bytes); }

  /// Waits up to `timeout` for the program to end, reading the terminal
  /// meanwhile so that it never blocks on output. Returns its exit code, or
  /// -1 when it was still running (it is killed then) or ended by a signal.
  int wait_exit(std::chrono::milliseconds timeout) { return finish(timeout).exit_code; }

  std::string& screen = out;  ///< everything read from the terminal so far
};

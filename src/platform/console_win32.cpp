// The console on Windows: standard input read through its system handle,
// byte for byte, so that the runtime's text mode neither drops a carriage
// return nor ends the answers at a Ctrl-Z that a pipe carries.
#include "platform/console.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>

namespace {

/// Set once the end of the input has been seen.
bool input_ended = false;

}  // namespace

void open_closed_standard_streams() {
  // A standard stream that the program was started without has a
  // descriptor all the same, which no file can take; only its writes go
  // nowhere and its reads fail. The null device gives them a place.
  for (int fd = 0; fd <= 2; ++fd) {
    if (_get_osfhandle(fd) >= 0) continue;
    int null = _open("NUL", fd == 0 ? _O_RDONLY : _O_WRONLY);
    if (null < 0) continue;  // the run goes on as it would have
    if (null != fd) {
      _dup2(null, fd);
      _close(null);
    }
  }
}

int read_answer_byte() {
  std::fflush(stdout);
  if (input_ended) return -1;
  HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
  DWORD mode;
  bool console = GetConsoleMode(in, &mode) != 0;
  for (;;) {
    unsigned char byte;
    DWORD got = 0;
    if (!ReadFile(in, &byte, 1, &got, nullptr) || got != 1) {
      input_ended = true;
      return -1;
    }
    // At a console Enter arrives as CR LF, and Ctrl-Z at the start of a
    // line is the end of input.
    if (console && byte == '\r') continue;
    if (console && byte == 0x1A) {
      input_ended = true;
      return -1;
    }
    return byte;
  }
}

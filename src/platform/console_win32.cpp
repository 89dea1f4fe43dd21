// The console on Windows. Standard input is read through its system
// handle, a byte at a time, so that nothing is read ahead of the answer
// asked for. Piped answers are a text stream, as cmd writes them: a CR
// directly before an LF is dropped and a Ctrl-Z ends the input. At a
// console, where Enter gives CR LF and Ctrl-Z ends the input, the bytes
// are those of a terminal: a line ends in a line feed.
#include "platform/console.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

namespace {

constexpr unsigned char ctrl_z = 0x1A;

bool is_console(HANDLE handle) {
  DWORD mode;
  return GetConsoleMode(handle, &mode) != 0;
}

}  // namespace

void open_closed_standard_streams() {
  // The runtime gives a standard stream that the program was started
  // without a descriptor all the same, which no file can take; its writes
  // go nowhere and its reads fail. The null device gives it a place.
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

bool standard_input_is_terminal() { return is_console(GetStdHandle(STD_INPUT_HANDLE)); }

namespace {

/// A byte read from a pipe or a file behind a CR, to be handed out next;
/// -2 when none is held.
int held_byte = -2;

/// The next byte of standard input as the system hands it out, or -1.
int read_raw_byte(HANDLE in) {
  if (held_byte != -2) {
    int byte = held_byte;
    held_byte = -2;
    return byte;
  }
  unsigned char byte;
  DWORD got = 0;
  if (!ReadFile(in, &byte, 1, &got, nullptr) || got != 1) return -1;
  return byte;
}

}  // namespace

int read_standard_input_byte() {
  flush_console();
  HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
  const bool console = is_console(in);
  for (;;) {
    int byte = read_raw_byte(in);
    if (byte == ctrl_z) return -1;
    if (byte != '\r') return byte;
    if (console) continue;  // the LF behind it ends the line
    // Piped: the CR of a CR LF goes; a CR alone is a byte like any other.
    // The byte behind it is read now and handed out next.
    int next = read_raw_byte(in);
    if (next == '\n') return next;
    held_byte = next;
    return byte;
  }
}

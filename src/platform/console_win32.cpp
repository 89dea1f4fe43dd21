// The console on Windows. Standard input is read through its system
// handle, byte for byte, so that the runtime's text mode neither drops a
// carriage return nor ends piped answers at a Ctrl-Z. At a console, where
// Enter gives CR LF and Ctrl-Z ends the input, the bytes are those of a
// terminal: a line ends in a line feed.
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
    if (fd == 1) note_standard_output_closed();
    int null = _open("NUL", fd == 0 ? _O_RDONLY : _O_WRONLY);
    if (null < 0) continue;  // the run goes on as it would have
    if (null != fd) {
      _dup2(null, fd);
      _close(null);
    }
  }
}

bool standard_input_is_terminal() { return is_console(GetStdHandle(STD_INPUT_HANDLE)); }

int read_standard_input_byte() {
  flush_console();
  HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
  bool console = is_console(in);
  for (;;) {
    unsigned char byte;
    DWORD got = 0;
    if (!ReadFile(in, &byte, 1, &got, nullptr) || got != 1) return -1;
    if (console && byte == '\r') continue;  // the LF behind it ends the line
    if (console && byte == ctrl_z) return -1;
    return byte;
  }
}

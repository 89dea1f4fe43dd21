// The console on Windows. Standard input is read through its system
// handle, a byte at a time, so that nothing is read ahead of the answer
// asked for. Piped answers are a text stream, as cmd writes them: a CR
// directly before an LF is dropped and a Ctrl-Z ends the input. At a
// console, where Enter gives CR LF and Ctrl-Z ends the input, the bytes
// are those of a terminal: a line ends in a line feed.
//
// What goes to a console is text in the list's code page: it is shown
// through the console's wide call, so that its letters are the list's
// whatever code page the console is set to. (The runtime would read the
// bytes as Latin-1, and show 0x80 to 0x9F as control characters.) Output
// that is redirected keeps its bytes.
#include "platform/console.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <atomic>
#include <climits>
#include <cstdio>

#include "platform/console_win32.h"
#include "platform/text_win32.h"

namespace {

constexpr unsigned char ctrl_z = 0x1A;

/// The length of the UTF-8 sequence that `bytes` ends inside of, or 0.
std::size_t unfinished_utf8(std::string_view bytes) {
  for (std::size_t back = 1; back <= 3 && back <= bytes.size(); ++back) {
    const auto c = static_cast<unsigned char>(bytes[bytes.size() - back]);
    if ((c & 0xC0) == 0x80) continue;  // a continuation byte: look further back
    const std::size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    return length > back ? back : 0;
  }
  return 0;
}

/// The mode of standard output to put back, once colours were switched
/// on: at the end of the roadmap, or when Ctrl-C or Ctrl-Break ends the
/// program first (the console keeps its mode after the program).
DWORD saved_output_mode = 0;
std::atomic<bool> colours_switched_on{false};

/// Runs on a thread of its own when the program is interrupted.
BOOL WINAPI restore_colours_on_break(DWORD) {
  if (colours_switched_on.exchange(false))
    SetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), saved_output_mode);
  return FALSE;  // the program ends as it would have
}

}  // namespace

bool is_console(HANDLE handle) {
  DWORD mode;
  return GetConsoleMode(handle, &mode) != 0;
}

std::wstring console_text(unsigned code_page, std::string_view bytes, std::string& held) {
  std::string text = std::move(held);
  held.clear();
  text.append(bytes);
  if (code_page == CP_UTF8) {
    const std::size_t cut = unfinished_utf8(text);
    held.assign(text, text.size() - cut, cut);
    text.resize(text.size() - cut);
  }
  return wide_from(code_page, text);
}

bool write_to_console(HANDLE handle, std::string_view bytes) {
  // Held apart for standard output and standard error, which may be one
  // console: a sequence begun on one is not ended on the other.
  static std::string held_out, held_err;
  std::string& held = handle == GetStdHandle(STD_ERROR_HANDLE) ? held_err : held_out;
  std::wstring text = console_text(list_code_page(), bytes, held);
  std::wstring_view rest = text;
  while (!rest.empty()) {
    DWORD n = 0;
    const DWORD size = static_cast<DWORD>(rest.size() < 0x4000 ? rest.size() : 0x4000);
    if (!WriteConsoleW(handle, rest.data(), size, &n, nullptr) || n == 0) return false;
    rest.remove_prefix(n);
  }
  return true;
}

std::optional<DWORD> switch_on_colours(HANDLE handle, const ConsoleModeCalls& calls) {
  DWORD mode = 0;
  if (!calls.get(handle, &mode)) return std::nullopt;
  if (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) return std::nullopt;
  if (!calls.set(handle, mode | ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING))
    return std::nullopt;
  return mode;
}

bool show_at_console(std::string_view text) {
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  if (!is_console(out)) return false;
  std::fflush(stdout);  // what the runtime holds comes first
  write_to_console(out, text);
  return true;
}

void start_console_colours() {
  if (colours_switched_on) return;
  std::optional<DWORD> mode =
      switch_on_colours(GetStdHandle(STD_OUTPUT_HANDLE), {GetConsoleMode, SetConsoleMode});
  if (!mode) return;
  saved_output_mode = *mode;
  colours_switched_on = true;
  SetConsoleCtrlHandler(restore_colours_on_break, TRUE);
}

void restore_console_colours() {
  if (!colours_switched_on.exchange(false)) return;
  SetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), saved_output_mode);
  SetConsoleCtrlHandler(restore_colours_on_break, FALSE);
}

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

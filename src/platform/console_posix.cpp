// The console on POSIX systems: the standard streams' descriptors.
#include "platform/console.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

void open_closed_standard_streams() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    if (fd == STDOUT_FILENO) note_standard_output_closed();
    // The lower descriptors are open by now, so open() returns this one.
    int null = open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    if (null < 0) continue;  // nothing better to offer; the run goes on as it would have
    if (null != fd) close(null);
  }
}

bool standard_input_is_terminal() { return isatty(STDIN_FILENO) == 1; }

int read_standard_input_byte() {
  flush_console();
  unsigned char byte;
  ssize_t n;
  do {
    n = read(STDIN_FILENO, &byte, 1);
  } while (n < 0 && errno == EINTR);
  return n == 1 ? byte : -1;
}

// A terminal shows the bytes it is sent, colour sequences included.
bool show_at_console(std::string_view) { return false; }
void start_console_colours() {}
void restore_console_colours() {}

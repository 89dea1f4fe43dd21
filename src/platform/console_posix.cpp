// The console's platform part on POSIX systems.
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/console.h"

bool standard_input_is_terminal() { return isatty(STDIN_FILENO) == 1; }

int read_standard_input_byte() {
  std::fflush(stdout);
  unsigned char byte;
  ssize_t n;
  do {
    n = read(STDIN_FILENO, &byte, 1);
  } while (n < 0 && errno == EINTR);
  return n == 1 ? byte : -1;
}

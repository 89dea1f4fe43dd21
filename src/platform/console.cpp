#include "platform/console.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>

void write_console(std::string_view text) { std::fwrite(text.data(), 1, text.size(), stdout); }

int read_answer_byte() {
  std::fflush(stdout);
  unsigned char byte;
  ssize_t n;
  do {
    n = read(STDIN_FILENO, &byte, 1);
  } while (n < 0 && errno == EINTR);
  return n == 1 ? byte : -1;
}

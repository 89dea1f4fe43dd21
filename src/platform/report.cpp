#include "platform/report.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>
#include <string>

namespace {

void write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // nowhere left to complain to
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

[[noreturn]] void out_of_memory() {
  // No allocation here: this runs when there is no memory to be had.
  write_all(STDERR_FILENO, "tvk: out of memory\n");
  _exit(3);
}

}  // namespace

void report_error(std::string_view label) {
  int saved = errno;
  std::string message(label);
  message += ": ";
  message += std::strerror(saved);
  message += '\n';
  write_all(STDERR_FILENO, message);
  errno = saved;
}

void report_text(std::string_view label, std::string_view text) {
  std::string message(label);
  message += ": ";
  message += text;
  message += '\n';
  write_all(STDERR_FILENO, message);
}

void install_out_of_memory_handler() { std::set_new_handler(out_of_memory); }

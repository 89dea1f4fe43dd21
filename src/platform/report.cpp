#include "platform/report.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "platform/file.h"

namespace {

void write_all(FileHandle file, std::string_view bytes) {
  while (!bytes.empty()) {
    std::ptrdiff_t n = write_file(file, bytes.data(), bytes.size());
    if (n <= 0) return;  // nowhere left to complain to
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

[[noreturn]] void out_of_memory() {
  // No allocation here: this runs when there is no memory to be had.
  write_all(standard_error_file(), "tvk: out of memory\n");
  std::_Exit(3);
}

}  // namespace

void report_error(std::string_view label) {
  int saved = errno;
  std::string message(label);
  message += ": ";
  message += std::strerror(saved);
  message += '\n';
  write_all(standard_error_file(), message);
  errno = saved;
}

void install_out_of_memory_handler() { std::set_new_handler(out_of_memory); }

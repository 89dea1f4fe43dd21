#include "platform/report.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "platform/console.h"
#include "platform/file.h"
#include "platform/roadmap_file.h"

namespace {

/// Set by every report: a caller's script must be able to tell from the
/// exit code alone that something went wrong, even where standard error
/// goes nowhere.
bool reported = false;

void write_all(FileHandle file, std::string_view bytes) {
  while (!bytes.empty()) {
    std::ptrdiff_t n = write_file(file, bytes.data(), bytes.size());
    if (n <= 0) return;  // nowhere left to complain to
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

[[noreturn]] void out_of_memory() {
  // No allocation here: this runs when there is no memory to be had. The
  // standard output buffer exists already, so flushing it needs none, and
  // the banner and the dialogue so far are not lost. A roadmap half
  // written goes: the old one stays.
  remove_unfinished_roadmap();
  flush_console();
  write_all(standard_error_file(), "tvk: out of memory\n");
  std::_Exit(3);
}

}  // namespace

void report_error(std::string_view label) {
  int saved = errno;
  reported = true;
  // Standard output is held in a buffer, standard error is not: what the
  // program said before the failure must come first where both streams
  // share one log.
  flush_console();
  std::string message = shown_bytes(label);
  message += ": ";
  message += std::strerror(saved);
  message += '\n';
  write_all(standard_error_file(), message);
  errno = saved;
}

void report_text(std::string_view label, std::string_view text) {
  reported = true;
  flush_console();  // in order with standard output, as report_error
  std::string message = shown_bytes(label);
  message += ": ";
  message += shown_bytes(text);
  message += '\n';
  write_all(standard_error_file(), message);
}

bool failure_reported() { return reported; }

void install_out_of_memory_handler() { std::set_new_handler(out_of_memory); }

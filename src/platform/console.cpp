#include "platform/console.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

void open_closed_standard_streams() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lower descriptors are open by now, so open() returns this one.
    int null = open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    if (null < 0) continue;  // nothing better to offer; the run goes on as it would have
    if (null != fd) close(null);
  }
}

void write_console(std::string_view text) { std::fwrite(text.data(), 1, text.size(), stdout); }

namespace {

/// Set once standard input has ended (or failed): a terminal delivers its
/// end once, for one read, and the operator must not be asked to end it
/// again at every later question.
bool input_ended = false;

int read_byte_unless_ended() {
  if (input_ended) return -1;
  int byte = read_standard_input_byte();
  if (byte < 0) input_ended = true;
  return byte;
}

}  // namespace

int read_answer_byte() {
  int answer = read_byte_unless_ended();
  if (answer >= 0 && answer != '\n' && standard_input_is_terminal()) {
    // The rest of the typed line belongs to this answer, not to the next.
    int byte = answer;
    while (byte != '\n' && byte >= 0) byte = read_byte_unless_ended();
  }
  return answer;
}

#include "platform/console.h"

#include <cstdio>

void write_console(std::string_view text) {
  if (!show_at_console(text)) std::fwrite(text.data(), 1, text.size(), stdout);
}

void flush_console() { std::fflush(stdout); }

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

#include "platform/console.h"

#include <cerrno>
#include <cstdio>

#include "platform/report.h"

namespace {

/// Standard output has failed and been reported: it is written no more.
bool output_failed = false;
/// Standard output was closed at the start; its first write fails.
bool output_closed = false;

}  // namespace

void report_standard_output_error(int error) {
  if (output_failed) return;
  output_failed = true;  // before the report, which flushes standard output
  errno = error;
  report_error("tvk: standard output");
}

bool standard_output_failed() { return output_failed; }

void note_standard_output_closed() { output_closed = true; }

void write_console(std::string_view text) {
  if (output_failed || text.empty()) return;
  if (output_closed) {
    report_standard_output_error(EBADF);
    return;
  }
  if (show_at_console(text)) return;
  if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size())
    report_standard_output_error(errno);
}

std::string shown_bytes(std::string_view bytes) {
  // Copied in runs between the control bytes: a "made dir:" line of a path
  // thousands of levels deep is written once per level.
  std::string shown;
  const char* data = bytes.data();
  std::size_t from = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const auto byte = static_cast<unsigned char>(data[i]);
    if (byte >= 0x20 && byte != 0x7F) continue;
    shown.append(data + from, i - from);
    shown += '^';
    shown += static_cast<char>(byte ^ 0x40);
    from = i + 1;
  }
  shown.append(data + from, bytes.size() - from);
  return shown;
}

void flush_console() {
  if (output_failed || output_closed) return;
  if (std::fflush(stdout) != 0) report_standard_output_error(errno);
}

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

namespace {

/// The last piped answer was a byte other than a line feed: a line feed
/// that comes next is its line end, not an answer of its own. It is passed
/// over only when the next answer is read, so that a program that feeds
/// one answer per question, and waits for each question, still works.
bool line_end_pending = false;

}  // namespace

int read_answer_byte() {
  int answer = read_byte_unless_ended();
  if (line_end_pending && answer == '\n') answer = read_byte_unless_ended();
  line_end_pending = false;
  if (answer < 0 || answer == '\n') return answer;
  if (standard_input_is_terminal()) {
    // The rest of the typed line belongs to this answer, not to the next.
    int byte = answer;
    while (byte != '\n' && byte >= 0) byte = read_byte_unless_ended();
  } else {
    line_end_pending = true;
  }
  return answer;
}

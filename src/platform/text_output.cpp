#include "platform/text_output.h"

#include <cerrno>
#include <cstring>

#include "platform/console.h"
#include "platform/report.h"
#include "platform/same_file.h"

namespace {

/// Reports the failure in errno once, under the stream's name.
void report_failure(TextOutput& out) {
  if (out.failed) return;
  out.failed = true;  // one report; the rest of the text is dropped
  if (out.to_console) {
    report_standard_output_error(errno);
  } else if (out.name.empty()) {
    report_error("tvk");
  } else {
    report_error("tvk: " + out.name);
  }
}

/// Writes `bytes` to the file, all of them unless a write fails: the first
/// failure is reported and nothing more is written from then on.
void write_out(TextOutput& out, std::string_view bytes) {
  while (!bytes.empty() && !out.failed) {
    std::ptrdiff_t n = out.write_block(out.file, bytes.data(), bytes.size());
    if (n <= 0) {
      // A write that takes nothing would take nothing the next time too.
      if (n == 0) errno = EIO;
      report_failure(out);
      break;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

}  // namespace

void write_pending_text(TextOutput& out) {
  if (out.file == no_file) return;
  write_out(out, out.pending);
  out.pending.clear();
}

TextOutput::~TextOutput() {
  if (owns_file && roadmap.file != no_file) abandon_roadmap_file(roadmap);
}

bool is_console_name(std::string_view name) {
  if (name.size() == 4 && name[3] == ':') name.remove_suffix(1);
  return name.size() == 3 && (name[0] | 0x20) == 'c' && (name[1] | 0x20) == 'o' &&
         (name[2] | 0x20) == 'n';
}

namespace {

/// Room for a block and the lines that end it, taken once: the buffer
/// moves only for a line longer than a block, and its pages are touched
/// only as the text fills them.
void reserve_pending(TextOutput& out) { out.pending.reserve(2 * text_block_size); }

}  // namespace

bool open_text_output(TextOutput& out, const std::string& name) {
  // A name for the file that standard output writes already (/dev/stdout,
  // or the log that "-rlog >>log" names) is written through standard
  // output too: behind what the file holds and behind the banner, where a
  // second way into the file would write over them.
  if (is_console_name(name) || standard_stream_of(name) == StandardStream::output) {
    flush_console();  // the banner comes first
    out.file = standard_output_file();
    out.owns_file = false;
    out.to_console = true;
    out.name = "standard output";
    // Standard output that has failed already is not tried again, nor
    // reported again.
    out.failed = standard_output_failed();
    reserve_pending(out);
    return true;
  }
  out.name = name;
  if (!open_roadmap_file(name, out.roadmap)) {
    report_error("tvk: " + name);
    return false;
  }
  out.file = out.roadmap.file;
  out.owns_file = true;
  reserve_pending(out);
  return true;
}

void put_text(TextOutput& out, std::string_view text) {
  while (!text.empty()) {
    const void* nl = std::memchr(text.data(), '\n', text.size());
    std::size_t run =
        nl ? static_cast<std::size_t>(static_cast<const char*>(nl) - text.data()) : text.size();
    out.pending.append(text.data(), run);
    if (!nl) break;
    out.pending += "\r\n";
    text.remove_prefix(run + 1);
  }
  if (out.pending.size() >= text_block_size) write_pending_text(out);
}

void close_text_output(TextOutput& out) {
  write_pending_text(out);
  if (!out.owns_file || out.roadmap.file == no_file) return;
  out.file = no_file;
  if (out.failed) {
    abandon_roadmap_file(out.roadmap);
  } else if (!finish_roadmap_file(out.roadmap)) {
    report_failure(out);
  }
}

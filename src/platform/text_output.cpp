#include "platform/text_output.h"

#include <cerrno>
#include <cstring>

#include "platform/console.h"
#include "platform/report.h"

namespace {

/// Writes `bytes` to the file, all of them unless a write fails: the first
/// failure is reported and nothing more is written from then on.
void write_out(TextOutput& out, std::string_view bytes) {
  while (!bytes.empty() && !out.failed) {
    std::ptrdiff_t n = out.write_block(out.file, bytes.data(), bytes.size());
    if (n <= 0) {
      // A write that takes nothing would take nothing the next time too.
      if (n == 0) errno = EIO;
      report_error("tvk");
      out.failed = true;  // one report; the rest of the roadmap is dropped
      break;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
    out.written += static_cast<std::uint64_t>(n);
  }
}

void flush(TextOutput& out) {
  if (out.file == no_file) return;
  write_out(out, out.pending);
  out.pending.clear();
}

}  // namespace

// An existing file is written over rather than emptied when it is opened:
// a roadmap is most often made again over the last one, and writing into
// the pages the system holds of it costs far less than dropping them all
// and taking fresh ones (a tenth of the run on a list of a million lines).
// The bytes behind the new text go when the file is closed, after a failed
// write as well. A stream given up without its close (the drawing ran out
// of memory) ends the file there too.
TextOutput::~TextOutput() {
  if (owns_file && file != no_file) {
    end_file_at(file, written);
    close_file(file);
  }
}

bool is_console_name(std::string_view name) {
  if (name.size() == 4 && name[3] == ':') name.remove_suffix(1);
  return name.size() == 3 && (name[0] | 0x20) == 'c' && (name[1] | 0x20) == 'o' &&
         (name[2] | 0x20) == 'n';
}

bool open_text_output(TextOutput& out, const std::string& name) {
  if (is_console_name(name)) {
    flush_console();  // the banner comes first
    out.file = standard_output_file();
    out.owns_file = false;
    return true;
  }
  if (!open_file_for_writing(name, out.file)) {
    report_error("tvk");
    return false;
  }
  out.owns_file = true;
  return true;
}

void put_text(TextOutput& out, std::string_view text) {
  while (!text.empty()) {
    const void* nl = std::memchr(text.data(), '\n', text.size());
    std::size_t run = nl ? static_cast<std::size_t>(static_cast<const char*>(nl) - text.data())
                         : text.size();
    out.pending.append(text.data(), run);
    if (!nl) break;
    out.pending += stored_line_end;
    text.remove_prefix(run + 1);
  }
  if (out.pending.size() >= text_block_size) flush(out);
}

void put_stored(TextOutput& out, std::string_view bytes) {
  if (out.file == no_file) {
    out.pending.append(bytes);
    return;
  }
  flush(out);  // what came before goes first
  write_out(out, bytes);
}

void close_text_output(TextOutput& out) {
  flush(out);
  if (out.owns_file && out.file != no_file) {
    bool ended = end_file_at(out.file, out.written);
    if (!ended && !out.failed) {
      report_error("tvk");
      out.failed = true;
    }
    bool closed = close_file(out.file);
    if (!closed && !out.failed) {
      report_error("tvk");
      out.failed = true;
    }
  }
}

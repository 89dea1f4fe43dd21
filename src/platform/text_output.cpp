#include "platform/text_output.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/report.h"

namespace {

constexpr std::size_t flush_size = 1 << 16;

void flush(TextOutput& out) {
  if (out.fd < 0) return;
  std::string_view bytes = out.pending;
  while (!bytes.empty() && !out.failed) {
    ssize_t n = write(out.fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      report_error("tvk");
      out.failed = true;  // one report; the rest of the roadmap is dropped
      break;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  out.pending.clear();
}

}  // namespace

TextOutput::~TextOutput() {
  if (owns_fd && fd >= 0) close(fd);
}

bool is_console_name(std::string_view name) {
  if (name.size() == 4 && name[3] == ':') name.remove_suffix(1);
  return name.size() == 3 && (name[0] | 0x20) == 'c' && (name[1] | 0x20) == 'o' &&
         (name[2] | 0x20) == 'n';
}

bool open_text_output(TextOutput& out, const std::string& name) {
  if (is_console_name(name)) {
    std::fflush(stdout);  // the banner comes first
    out.fd = STDOUT_FILENO;
    out.owns_fd = false;
    return true;
  }
  out.fd = open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (out.fd < 0) {
    report_error("tvk");
    return false;
  }
  out.owns_fd = true;
  return true;
}

void put_text(TextOutput& out, std::string_view text) {
  while (!text.empty()) {
    const void* nl = std::memchr(text.data(), '\n', text.size());
    std::size_t run = nl ? static_cast<std::size_t>(static_cast<const char*>(nl) - text.data())
                         : text.size();
    out.pending.append(text.data(), run);
    if (!nl) break;
    out.pending.append("\r\n", 2);
    text.remove_prefix(run + 1);
  }
  if (out.pending.size() >= flush_size) flush(out);
}

void close_text_output(TextOutput& out) {
  flush(out);
  if (out.owns_fd && out.fd >= 0) {
    int rc = close(out.fd);
    out.fd = -1;
    if (rc != 0 && !out.failed) {
      report_error("tvk");
      out.failed = true;
    }
  }
}

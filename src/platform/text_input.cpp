#include "platform/text_input.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/report.h"

namespace {

constexpr std::size_t block_size = text_input_block_size;
constexpr std::size_t npos = std::string_view::npos;
constexpr char ctrl_z = 0x1A;

/// Room for a block and the start of the line that runs into it: most
/// lines are far shorter, so that the buffer is allocated once.
constexpr std::size_t first_capacity = block_size + (64 << 10);

void report_failure(const TextInput& in) {
  const int error = errno;
  report_text("tvk", in.name + ": " + std::strerror(error));
  errno = error;
}

/// Ends the reading of the file: a regular file that is no longer what it
/// was when it was opened was changed while it was read.
void end_input(TextInput& in) {
  in.at_end = true;
  if (in.file == no_file) return;
  FileStamp now;
  if (!file_stamp(in.file, now)) {
    report_failure(in);
    in.whole = false;
  } else if (in.opened.regular && now != in.opened) {
    report_text("tvk", in.name + ": changed while it was read");
    in.whole = false;
  }
  close_file(in.file);
}

/// Points `nul` at the first NUL byte held from `start` on, unless it
/// already points at or behind `start`.
void find_next_nul(TextInput& in) {
  if (in.nul != npos && in.nul >= in.start) return;
  const char* base = in.data.get();
  const void* p =
      in.length > in.start ? std::memchr(base + in.start, '\0', in.length - in.start) : nullptr;
  in.nul = p ? static_cast<std::size_t>(static_cast<const char*>(p) - base) : npos;
}

/// Applies text mode to the bytes from `from` on, just read: cuts them at
/// the first Ctrl-Z and removes every carriage return; then notes the
/// first NUL byte among them unless one is noted already.
void apply_text_mode(TextInput& in, std::size_t from) {
  char* const data = in.data.get();
  if (const void* z = std::memchr(data + from, ctrl_z, in.length - from)) {
    in.length = static_cast<std::size_t>(static_cast<const char*>(z) - data);
    end_input(in);
  }
  // A DOS list has a carriage return on every line: the text between two
  // of them moves down in one piece, not a byte at a time.
  char* const last = data + in.length;
  auto find_cr = [last](char* at) {
    return static_cast<char*>(std::memchr(at, '\r', static_cast<std::size_t>(last - at)));
  };
  if (char* out = find_cr(data + from)) {
    for (char* p = out + 1; p < last;) {
      char* next = find_cr(p);
      if (!next) next = last;
      std::memmove(out, p, static_cast<std::size_t>(next - p));
      out += next - p;
      p = next + 1;
    }
    in.length = static_cast<std::size_t>(out - data);
  }
  if (in.nul == npos) {
    const void* p = std::memchr(data + from, '\0', in.length - from);
    if (p) in.nul = static_cast<std::size_t>(static_cast<const char*>(p) - data);
  }
}

/// Reads one more block of raw bytes behind those held, first dropping
/// what was handed out already. Returns the bytes read: 0 at the end of the
/// file or after a failure (reported), which both end the reading.
std::size_t read_block(TextInput& in) {
  if (in.at_end) return 0;
  if (in.start > 0) {
    std::memmove(in.data.get(), in.data.get() + in.start, in.length - in.start);
    in.length -= in.start;
    if (in.nul != npos) in.nul -= in.start;
    in.start = 0;
  }
  if (in.capacity - in.length < block_size) {
    // The block is read straight into the room, which is left as it comes
    // (not set to zeros first).
    const std::size_t capacity =
        in.capacity == 0 ? first_capacity : std::max(2 * in.capacity, in.length + block_size);
    auto bigger = std::make_unique_for_overwrite<char[]>(capacity);
    if (in.length > 0) std::memcpy(bigger.get(), in.data.get(), in.length);
    in.data = std::move(bigger);
    in.capacity = capacity;
  }
  const std::ptrdiff_t n = read_file(in.file, in.data.get() + in.length, block_size);
  if (n <= 0) {
    if (n < 0) {
      report_failure(in);
      in.whole = false;
    }
    end_input(in);
    return 0;
  }
  in.length += static_cast<std::size_t>(n);
  return static_cast<std::size_t>(n);
}

/// Reads one more block of text. Returns false when nothing more came.
bool fill(TextInput& in) {
  const std::size_t old = in.length - in.start;
  if (read_block(in) == 0) return false;
  apply_text_mode(in, old);
  return true;
}

/// Looks at the first bytes for a byte-order mark; text mode is applied
/// to them after, so that it cannot make one.
void take_mark(TextInput& in) {
  const std::string_view head(in.data.get(), std::min<std::size_t>(in.length, 3));
  if (head.starts_with("\xEF\xBB\xBF")) {
    in.mark = TextMark::utf8;
    in.start = 3;
  } else if (head.starts_with("\xFF\xFE") || head.starts_with("\xFE\xFF")) {
    in.mark = TextMark::utf16;
  }
  if (in.length > in.start) apply_text_mode(in, in.start);
}

}  // namespace

TextInput::~TextInput() {
  if (file != no_file) close_file(file);
}

bool open_text_input(TextInput& in, const std::string& name) {
  in.name = name;
  if (!open_file_for_reading(name, in.file)) {
    report_failure(in);
    in.at_end = true;
    in.whole = false;
    return false;
  }
  if (!file_stamp(in.file, in.opened)) {
    report_failure(in);
    close_file(in.file);
    in.at_end = true;
    in.whole = false;
    return false;
  }
  // A pipe may deliver a byte-order mark a byte at a time.
  while (in.length < 3 && read_block(in) > 0) {
  }
  take_mark(in);
  return true;
}

void open_text_input_memory(TextInput& in, std::string_view bytes) {
  in.data = std::make_unique_for_overwrite<char[]>(bytes.size());
  if (!bytes.empty()) std::memcpy(in.data.get(), bytes.data(), bytes.size());
  in.length = in.capacity = bytes.size();
  in.at_end = true;
  take_mark(in);
}

bool read_text_line(TextInput& in, std::string_view& line) {
  for (;;) {
    const char* base = in.data.get() + in.start;
    const std::size_t held = in.length - in.start;
    if (in.skipping) {
      const void* nl = held > 0 ? std::memchr(base, '\n', held) : nullptr;
      if (!nl) {
        in.start = in.length;
        in.nul = npos;
        if (!fill(in)) return false;
        continue;
      }
      in.start += static_cast<std::size_t>(static_cast<const char*>(nl) - base) + 1;
      in.skipping = false;
      in.scanned = 0;
      find_next_nul(in);
      continue;
    }
    const void* nl =
        held > in.scanned ? std::memchr(base + in.scanned, '\n', held - in.scanned) : nullptr;
    const std::size_t end =
        nl ? static_cast<std::size_t>(static_cast<const char*>(nl) - base) + 1 : held;
    if (in.nul != npos && in.nul - in.start < end) {
      line = std::string_view(base, in.nul - in.start);
      if (nl) {
        in.start += end;
      } else {
        in.start = in.length;
        in.skipping = true;
      }
      in.scanned = 0;
      find_next_nul(in);
      return true;
    }
    if (nl) {
      line = std::string_view(base, end);
      in.start += end;
      in.scanned = 0;
      return true;
    }
    in.scanned = held;
    if (!fill(in)) {
      if (in.length == in.start) return false;
      // The last line, without a line feed.
      line = std::string_view(in.data.get() + in.start, in.length - in.start);
      in.start = in.length;
      in.scanned = 0;
      return true;
    }
  }
}

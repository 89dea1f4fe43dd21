#include "platform/text_input.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "platform/report.h"

namespace {

constexpr std::size_t block_size = text_input_block_size;
constexpr char ctrl_z = 0x1A;

void close_input(TextInput& in) {
  unmap_file(in.mapped);
  if (in.file != no_file) close_file(in.file);
}

/// Where the bytes held lie: in the mapping while the file is mapped.
const char* held_bytes(const TextInput& in) {
  return in.mapped.bytes ? in.mapped.bytes : in.data.get();
}

/// Room for a block and the start of the line that runs into it: most
/// lines are far shorter, so that the buffer is allocated once.
constexpr std::size_t first_capacity = block_size + (64 << 10);

/// Applies text mode to the bytes from `from` on, just read: cuts them at
/// the first Ctrl-Z and removes every carriage return. Notes a NUL byte
/// among them (one may stand behind the Ctrl-Z: a needless search later).
void apply_text_mode(TextInput& in, std::size_t from) {
  char* const data = in.data.get();
  if (!in.nul_seen) in.nul_seen = std::memchr(data + from, '\0', in.length - from) != nullptr;
  const char* z = static_cast<const char*>(std::memchr(data + from, ctrl_z, in.length - from));
  if (z) {
    in.length = static_cast<std::size_t>(z - data);
    in.at_end = true;
    close_input(in);
  }
  // A DOS list has a carriage return on every line: the text between two
  // of them moves down in one piece, not a byte at a time.
  char* last = data + in.length;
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
}

bool fill(TextInput& in);

/// Sends the text held in the mapping on into `data`, with the `block`
/// bytes behind it, which text mode is then applied to, and goes on
/// reading the file from behind them.
void leave_mapping(TextInput& in, std::size_t block) {
  const std::size_t held = in.length - in.start;
  const std::size_t next = in.length + block;
  const std::size_t capacity = std::max(first_capacity, held + block + block_size);
  auto bytes = std::make_unique_for_overwrite<char[]>(capacity);
  std::memcpy(bytes.get(), in.mapped.bytes + in.start, held + block);
  const bool cut = mapped_file_cut(in.mapped);
  unmap_file(in.mapped);
  in.data = std::move(bytes);
  in.capacity = capacity;
  in.start = 0;
  in.length = held + block;
  // A file cut short reads as zeros behind its new end: the line that
  // runs into them ends at the first, as at any NUL byte.
  if (cut && std::memchr(in.data.get(), '\0', held)) in.nul_seen = true;
  if (!seek_file(in.file, next)) {
    report_error("tvk");
    in.at_end = true;
    close_input(in);
  }
  if (block > 0) apply_text_mode(in, held);
}

/// fill for a mapped file: the next block is held as it lies in the
/// mapping when text mode has nothing to do in it; the three searches
/// that find so are those text mode makes in a block that is read.
bool fill_mapped(TextInput& in) {
  if (in.start - in.let_go >= text_input_let_go_size)
    in.let_go = let_go_of_mapped(in.mapped, in.let_go, in.start);
  const std::size_t block = std::min(block_size, in.mapped.size - in.length);
  if (block == 0 || mapped_file_cut(in.mapped)) {
    // The mapping is used up (the file may have grown since it was
    // mapped), or the file was cut short.
    leave_mapping(in, 0);
    return fill(in);
  }
  const char* bytes = in.mapped.bytes + in.length;
  if (std::memchr(bytes, '\0', block) || std::memchr(bytes, ctrl_z, block) ||
      std::memchr(bytes, '\r', block)) {
    leave_mapping(in, block);
    return true;
  }
  in.length += block;
  return true;
}

/// Reads one more block behind the text still held. Returns false when
/// nothing more came.
bool fill(TextInput& in) {
  if (in.at_end) return false;
  if (in.mapped.bytes) return fill_mapped(in);
  // Drop what was handed out already, so the buffer holds one line at most
  // besides the block being read.
  if (in.start > 0) {
    std::memmove(in.data.get(), in.data.get() + in.start, in.length - in.start);
    in.length -= in.start;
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
  std::ptrdiff_t n = read_file(in.file, in.data.get() + in.length, block_size);
  if (n <= 0) {
    if (n < 0) report_error("tvk");
    in.at_end = true;
    close_input(in);
    return false;
  }
  std::size_t old = in.length;
  in.length += static_cast<std::size_t>(n);
  apply_text_mode(in, old);
  return true;
}

}  // namespace

TextInput::~TextInput() { close_input(*this); }

bool open_text_input(TextInput& in, const std::string& name) {
  if (!open_file_for_reading(name, in.file)) {
    report_error("tvk");
    in.at_end = true;
    return false;
  }
  in.size = file_size(in.file);
  // A list of a block or less is read in one call; a larger one is mapped,
  // which spares the system's copy of its bytes.
  if (in.size > static_cast<std::int64_t>(block_size))
    map_file(in.file, static_cast<std::uint64_t>(in.size), in.mapped);
  return true;
}

void open_text_input_memory(TextInput& in, std::string_view bytes) {
  in.data = std::make_unique_for_overwrite<char[]>(bytes.size());
  if (!bytes.empty()) std::memcpy(in.data.get(), bytes.data(), bytes.size());
  in.length = in.capacity = bytes.size();
  in.size = static_cast<std::int64_t>(bytes.size());
  in.at_end = true;
  apply_text_mode(in, 0);
}

bool read_text_line(TextInput& in, std::string_view& line) {
  for (;;) {
    const char* base = held_bytes(in) + in.start;
    std::size_t held = in.length - in.start;
    // Nothing is held (and no buffer may exist yet) before the first block.
    const char* nl = held == in.scanned ? nullptr
                                        : static_cast<const char*>(std::memchr(
                                              base + in.scanned, '\n', held - in.scanned));
    if (nl) {
      std::size_t len = static_cast<std::size_t>(nl - base) + 1;
      line = std::string_view(base, len);
      in.start += len;
      in.scanned = 0;
      return true;
    }
    in.scanned = held;
    if (!fill(in)) {
      if (held == 0) return false;
      // The last line, without a line feed.
      line = std::string_view(held_bytes(in) + in.start, held);
      in.start += held;
      in.scanned = 0;
      return true;
    }
  }
}

std::string_view held_text(const TextInput& in) {
  // No buffer may exist yet before the first block.
  if (in.length == in.start) return std::string_view();
  return std::string_view(held_bytes(in) + in.start, in.length - in.start);
}

void take_held_lines(TextInput& in, std::size_t size) {
  in.start += size;
  in.scanned = 0;
}

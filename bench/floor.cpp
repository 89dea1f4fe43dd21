// Does the part of a roadmap run that is the system's work rather than the
// program's, so that a benchmark can tell the two apart:
//
//   tvk-floor LIST MEMORY-MB OUT OUT-BYTES
//
// reads LIST as tvk's reader does (from a mapping of the file, a block at a
// time, letting go of the bytes behind, where tvk maps it; else in blocks
// of the size it reads), and finds the line feed of every line (one memchr
// a line); takes MEMORY-MB of fresh memory in
// blocks of one huge page, as the tree's nodes and texts come, and writes a
// byte of each 4 KiB of it, spread over the reading as the tree grows with
// it, so that the system must map and zero every page; and writes OUT-BYTES
// of the list's bytes over the file OUT in blocks of the size tvk's writer
// writes, as the roadmap is written over the last one, spread over the
// reading as well (the real roadmap goes out after the reading). What a run
// of tvk costs beyond this is its own work: the filter, the tree, the
// drawing. Exits 1 on a failure.

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/file.h"
#include "platform/memory.h"
#include "platform/text_input.h"
#include "platform/text_output.h"

namespace {

constexpr std::size_t read_block = text_input_block_size;
constexpr std::size_t write_block = text_block_size;
constexpr std::size_t small_page = 4096;

int fail(const char* what) {
  std::fprintf(stderr, "tvk-floor: %s: %s\n", what, std::strerror(errno));
  return 1;
}

bool parse_size(const char* text, std::uint64_t& value) {
  char* end = nullptr;
  errno = 0;
  value = std::strtoull(text, &end, 10);
  return errno == 0 && end != text && *end == '\0';
}

}  // namespace

int main(int argc, char** argv) {
  std::uint64_t memory_mb = 0, out_bytes = 0;
  if (argc != 5 || !parse_size(argv[2], memory_mb) || !parse_size(argv[4], out_bytes)) {
    std::fputs("usage: tvk-floor LIST MEMORY-MB OUT OUT-BYTES\n", stderr);
    return 2;
  }
  FileHandle in, out;
  if (!open_file_for_reading(argv[1], in)) return fail(argv[1]);
  if (!open_file_for_writing(argv[3], out)) return fail(argv[3]);
  FileStamp stamp;
  if (!file_stamp(in, stamp)) return fail(argv[1]);
  const std::int64_t size = stamp.regular ? stamp.size : 0;
  if (size <= 0) {
    std::fprintf(stderr, "tvk-floor: %s: not a regular file with bytes in it\n", argv[1]);
    return 1;
  }

  const std::uint64_t memory = memory_mb << 20;
  auto buffer = std::make_unique_for_overwrite<char[]>(read_block);
  // As tvk's reader: the list is read a block at a time into one buffer.
  std::vector<LargeBlock> blocks;
  std::uint64_t touched = 0, written = 0, read = 0, lines = 0;
  for (;;) {
    const char* bytes = buffer.get();
    const std::ptrdiff_t n = read_file(in, buffer.get(), read_block);
    if (n < 0) return fail(argv[1]);
    if (n == 0) break;
    read += static_cast<std::uint64_t>(n);
    const char* const end = bytes + n;
    for (const char* p = bytes;; ++p) {
      p = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
      if (!p) break;
      ++lines;
    }
    // The share of the memory and of the output that this much of the list
    // stands for; the file may have grown since its size was taken.
    const double done = std::min(1.0, static_cast<double>(read) / static_cast<double>(size));
    const auto memory_to = static_cast<std::uint64_t>(done * static_cast<double>(memory));
    for (; touched < memory_to; touched += small_page) {
      if (touched % huge_page_size == 0) blocks.push_back(allocate_large_block(huge_page_size));
      blocks.back()[touched % huge_page_size] = std::byte{1};
    }
    const auto out_to = static_cast<std::uint64_t>(done * static_cast<double>(out_bytes));
    while (written < out_to) {
      const std::size_t piece = static_cast<std::size_t>(
          std::min<std::uint64_t>({out_to - written, write_block, static_cast<std::uint64_t>(n)}));
      const std::ptrdiff_t w = write_file(out, bytes, piece);
      if (w <= 0) return fail(argv[3]);
      written += static_cast<std::uint64_t>(w);
    }
  }
  if (!end_file_at(out, written) || !close_file(out)) return fail(argv[3]);
  close_file(in);
  return lines == 0;
}

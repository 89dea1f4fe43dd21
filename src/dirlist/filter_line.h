// The filter's work on one line, inline where a list's every line comes: in
// the filter's own functions (filter.h) and in the reader's loop over the
// text it holds.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "dirlist/byte_lanes.h"
#include "dirlist/words.h"

namespace filtering {

/// The access rule of one "@r" code: `tail` runs from its letter r to the
/// end of the line, its line feed included.
inline bool access_code_passes(std::string_view tail, const std::optional<std::string>& user) {
  if (user && tail.find(*user) != std::string_view::npos) return true;
  return tail.find("all") != std::string_view::npos;
}

/// The position of the first line feed among the first `size` bytes of
/// `line`, or npos.
inline std::size_t line_feed_before(std::string_view line, std::size_t size) {
  std::size_t i = 0;
#ifdef TVK_BYTE_LANES
  // The leading fields of most lines fit in 48 bytes.
  if (size <= byte_lanes::wide && byte_lanes::wide <= line.size()) {
    const std::uint64_t lf =
        byte_lanes::line_feed_bits(line.data()) & ((std::uint64_t{1} << size) - 1);
    return lf ? static_cast<std::size_t>(std::countr_zero(lf)) : std::string_view::npos;
  }
  for (; i < size && i + byte_lanes::width <= line.size(); i += byte_lanes::width) {
    std::uint64_t lf = byte_lanes::line_feeds(byte_lanes::load(line.data() + i));
    if (size - i < byte_lanes::width) lf &= ~byte_lanes::lanes_from(size - i);
    if (lf) return i + byte_lanes::first_lane(lf);
  }
#endif
  for (; i < size; ++i)
    if (line[i] == '\n') return i;
  return std::string_view::npos;
}

/// Copies the plain text from `p` on to `out`: up to the first "@" or line
/// feed, or the end of the line. Returns where it ends; `n`, the bytes in
/// `out`, grows by its length. The copy is made while the text is searched,
/// a block at a time (sixteen bytes where the processor compares them at
/// once, then eight in an integer, where a byte equal to "@" or the line
/// feed is a zero byte of the block XORed with it), and each block is
/// stored whole: `out` has room for fifteen bytes behind the text that the
/// next piece, or nothing, overwrites. A memchr and a memcpy would cost
/// more in calls than in bytes on text this short.
inline std::size_t copy_plain_text(std::string_view line, std::size_t p, char* out, std::size_t& n) {
#ifdef TVK_BYTE_LANES
  for (; p + byte_lanes::width <= line.size(); p += byte_lanes::width, n += byte_lanes::width) {
    const byte_lanes::v16 x = byte_lanes::load(line.data() + p);
    byte_lanes::store(out + n, x);
    if (std::uint64_t hit = byte_lanes::at_or_line_feed(x)) {
      const std::size_t plain = byte_lanes::first_lane(hit);
      n += plain;
      return p + plain;
    }
  }
#endif
  if constexpr (std::endian::native == std::endian::little) {
    constexpr std::uint64_t ones = 0x0101010101010101, highs = 0x8080808080808080;
    for (; p + 8 <= line.size(); p += 8, n += 8) {
      std::uint64_t x;
      std::memcpy(&x, line.data() + p, 8);
      std::memcpy(out + n, &x, 8);
      const std::uint64_t at = x ^ (ones * '@'), lf = x ^ (ones * '\n');
      // The lowest flagged byte of each test is a true match.
      if (std::uint64_t hit = ((at - ones) & ~at & highs) | ((lf - ones) & ~lf & highs)) {
        const auto plain = static_cast<std::size_t>(std::countr_zero(hit)) / 8;
        n += plain;
        return p + plain;
      }
    }
  }
  for (; p < line.size() && line[p] != '@' && line[p] != '\n'; ++p) out[n++] = line[p];
  return p;
}

/// filter_description_into; `runs_on`: `line` may go on past its first
/// line feed. Inline in each of its callers, the reader's loop among them:
/// a list's every line comes here, and the call of one more level costs
/// more than the copy of its code.
[[gnu::always_inline]] inline bool filter_line(std::string_view line,
                                               const std::optional<std::string>& user,
                                               std::string& buffer, std::string_view& text,
                                               std::size_t& end, bool runs_on) {
  // Virtual path, disk path and third field, each with the whitespace
  // behind it. Whitespace includes the line feed: in a line that goes on,
  // one among them ends the line there, without a description.
  std::size_t p = skip_fields(line, 0, 3);
  if (runs_on) {
    if (std::size_t lf = line_feed_before(line, p); lf != std::string_view::npos) {
      text = std::string_view();
      end = lf;
      return true;
    }
  }

  // The text is never longer than the description; whole blocks of
  // sixteen bytes are stored, up to fifteen behind its end. The buffer only grows, so
  // a reader that keeps it allocates nothing once it is large enough.
  if (buffer.size() < line.size() - p + 16) buffer.resize(line.size() - p + 16);
  char* out = buffer.data();
  std::size_t n = 0;
  // The description ends at the line's line feed.
  while (p < line.size() && line[p] != '\n') {
    if (line[p] != '@') {
      p = copy_plain_text(line, p, out, n);
      continue;
    }
    ++p;  // the code letter
    if (p < line.size() && line[p] == 'n') {
      out[n++] = '\n';
      ++p;
      continue;
    }
    // Most codes are "@rall", told without looking for the line's end
    // ("all" holds no line feed), and mostly a word of its own: then its
    // end is known without a search. A code that keeps the line out
    // decides: what follows it no longer matters.
    if (p + 4 < line.size() && std::memcmp(line.data() + p, "rall", 4) == 0 &&
        is_list_space(line[p + 4])) {
      p += 4;
    } else {
      if (p < line.size() && line[p] == 'r' && line.substr(p + 1, 3) != "all") {
        const std::size_t lf = runs_on ? line.find('\n', p) : std::string_view::npos;
        const std::size_t stop = lf == std::string_view::npos ? line.size() : lf + 1;
        if (!access_code_passes(line.substr(p, stop - p), user)) {
          end = lf == std::string_view::npos ? line.size() : lf;
          return false;
        }
      }
      p = skip_word(line, p);
    }
    // Drop the token and the one whitespace byte that ends it; the line's
    // own line feed ends the description.
    if (p == line.size() || line[p] == '\n') break;
    ++p;
  }
  text = std::string_view(out, n);
  end = p;
  return true;
}

}  // namespace filtering

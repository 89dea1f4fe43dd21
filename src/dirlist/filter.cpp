#include "dirlist/filter.h"

#include <bit>
#include <cstdint>
#include <cstring>

#include "dirlist/byte_lanes.h"
#include "dirlist/words.h"

namespace {

/// The access rule of one "@r" code: `tail` runs from its letter r to the
/// end of the line, its line feed included.
bool access_code_passes(std::string_view tail, const std::optional<std::string>& user) {
  if (user && tail.find(*user) != std::string_view::npos) return true;
  return tail.find("all") != std::string_view::npos;
}

/// The position of the first line feed among the first `size` bytes of
/// `line`, or npos.
std::size_t line_feed_before(std::string_view line, std::size_t size) {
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
std::size_t copy_plain_text(std::string_view line, std::size_t p, char* out, std::size_t& n) {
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

}  // namespace

std::optional<std::string> filter_description(std::string_view line,
                                              const std::optional<std::string>& user) {
  std::string buffer;
  std::string_view text;
  if (!filter_description_into(line, user, buffer, text)) return std::nullopt;
  return std::string(text);
}

namespace {

/// Where the text that an "@r" code's rule looks at ends, from its letter
/// r at `r` on: behind the line's line feed, or at the end of `line`. Sets
/// `end` to the line's end (its line feed, if any, or the end of `line`).
/// `runs_on`: `line` may go on past its first line feed.
std::size_t code_tail_end(std::string_view line, std::size_t r, std::size_t& end, bool runs_on) {
  const std::size_t lf = runs_on ? line.find('\n', r) : std::string_view::npos;
  end = lf == std::string_view::npos ? line.size() : lf;
  return lf == std::string_view::npos ? line.size() : lf + 1;
}

/// Filters the description from `p` on, the text before it being the `n`
/// bytes in `out` already: as filter_line, a piece at a time. Kept out of
/// line: the few long descriptions pay for the call, and the filter of the
/// short ones saves fewer registers.
[[gnu::noinline]] bool filter_rest(std::string_view line, std::size_t p, const std::optional<std::string>& user,
                 char* out, std::size_t& n, std::size_t& end, bool runs_on) {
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
        const std::size_t stop = code_tail_end(line, p, end, runs_on);
        if (!access_code_passes(line.substr(p, stop - p), user)) return false;
      }
      p = skip_word(line, p);
    }
    // Drop the token and the one whitespace byte that ends it; the line's
    // own line feed ends the description.
    if (p == line.size() || line[p] == '\n') break;
    ++p;
  }
  end = p;
  return true;
}

#ifdef TVK_BYTE_LANES
/// Copies the `size` bytes from `from` to `to` a block at a time: up to
/// fifteen bytes behind them are read and written too.
void copy_blocks(char* to, const char* from, std::size_t size) {
  for (std::size_t k = 0; k < size; k += byte_lanes::width)
    byte_lanes::store(to + k, byte_lanes::load(from + k));
}

/// What filter_window made of the first 64 bytes of a description.
enum class Window { admitted, kept_out, goes_on };

/// Filters the description from `p` on as filter_rest does, as far as its
/// first 64 bytes reach: the codes and the line feed among them are the
/// bits of one mask, so that the text between them moves in blocks and no
/// loop runs over its bytes. `line` holds 80 bytes from `p` on, and `out`
/// has room for 80. goes_on: `p` and `n` tell where the rest begins. Part
/// of the filter itself, without the cost of a call.
[[gnu::always_inline]] inline Window filter_window(std::string_view line, std::size_t& p, const std::optional<std::string>& user,
                     char* out, std::size_t& n, std::size_t& end, bool runs_on) {
  const char* const w = line.data() + p;
  // The text up to the first code is in place at once; what comes behind
  // a code moves down over the bytes that the code took.
  std::uint64_t marks = byte_lanes::copy_window(out, w);
  std::size_t q = 0;  // where the text behind the last code goes on
  n = 0;
  while (marks) {
    const auto a = static_cast<std::size_t>(std::countr_zero(marks));
    if (q > 0) copy_blocks(out + n, w + q, a - q);
    n += a - q;
    if (w[a] == '\n') {
      end = p + a;
      return Window::admitted;
    }
    if (w[a + 1] == 'n') {
      out[n++] = '\n';
      q = a + 2;
    } else {
      std::size_t stop;  // the end of the code's word
      if (std::memcmp(w + a + 1, "rall", 4) == 0 && is_list_space(w[a + 5])) {
        stop = a + 5;
      } else {
        if (w[a + 1] == 'r' && std::memcmp(w + a + 2, "all", 3) != 0) {
          const std::size_t r = p + a + 1;
          const std::size_t tail_end = code_tail_end(line, r, end, runs_on);
          if (!access_code_passes(line.substr(r, tail_end - r), user)) return Window::kept_out;
        }
        stop = skip_word(line, p + a + 1) - p;
      }
      // The line's end, or the one whitespace byte that is dropped.
      if (p + stop == line.size() || w[stop] == '\n') {
        end = p + stop;
        return Window::admitted;
      }
      q = stop + 1;
    }
    if (q >= byte_lanes::window) {
      p += q;
      return Window::goes_on;
    }
    marks &= ~std::uint64_t{0} << q;
  }
  if (q > 0) copy_blocks(out + n, w + q, byte_lanes::window - q);
  n += byte_lanes::window - q;
  p += byte_lanes::window;
  return Window::goes_on;
}
#endif

/// filter_held_description; `runs_on`: `line` may go on past its first
/// line feed. The text is returned, not stored through a reference: the
/// caller hands it on as it comes, without reading back in one piece what
/// was stored in two.
template <bool runs_on>
[[gnu::always_inline]] inline std::optional<std::string_view> filter_line(std::string_view line,
                                            const std::optional<std::string>& user,
                                            std::string& buffer, std::size_t& end) {
  // Virtual path, disk path and third field, each with the whitespace
  // behind it. Whitespace includes the line feed: in a line that goes on,
  // one among them ends the line there, without a description.
  std::size_t p = skip_fields(line, 0, 3);
  if (runs_on) {
    if (std::size_t lf = line_feed_before(line, p); lf != std::string_view::npos) {
      end = lf;
      return std::string_view();
    }
  }

  // The text is never longer than the description; whole blocks of
  // sixteen bytes are stored, up to fifteen behind its end. The buffer only grows, so
  // a reader that keeps it allocates nothing once it is large enough.
  if (buffer.size() < line.size() - p + 16) buffer.resize(line.size() - p + 16);
  char* out = buffer.data();
  std::size_t n = 0;
#ifdef TVK_BYTE_LANES
  // Most descriptions end within 64 bytes.
  if (p + byte_lanes::window + byte_lanes::width <= line.size()) {
    switch (filter_window(line, p, user, out, n, end, runs_on)) {
      case Window::admitted:
        return std::string_view(out, n);
      case Window::kept_out:
        return std::nullopt;
      case Window::goes_on:
        break;
    }
  }
#endif
  if (!filter_rest(line, p, user, out, n, end, runs_on)) return std::nullopt;
  return std::string_view(out, n);
}

}  // namespace

std::optional<std::string_view> filter_held_description(std::string_view line,
                                                        const std::optional<std::string>& user,
                                                        std::string& buffer, std::size_t& end) {
  return filter_line<true>(line, user, buffer, end);
}

bool filter_description_into(std::string_view line, const std::optional<std::string>& user,
                             std::string& buffer, std::string_view& text) {
  std::size_t end;
  const std::optional<std::string_view> got = filter_line<false>(line, user, buffer, end);
  if (got) text = *got;
  return got.has_value();
}

bool filter_description_into(std::string_view line, const std::optional<std::string>& user,
                             std::string& buffer, std::string_view& text, std::size_t& end) {
  const std::optional<std::string_view> got = filter_held_description(line, user, buffer, end);
  if (got) text = *got;
  return got.has_value();
}

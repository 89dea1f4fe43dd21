#include "dirlist/filter.h"

#include <bit>
#include <cstdint>
#include <cstring>

#include "dirlist/words.h"

namespace {

/// The access rule of one "@r" code: `tail` runs from its letter r to the
/// end of the line.
bool access_code_passes(std::string_view tail, const std::optional<std::string>& user) {
  // Most codes are "@rall": told without a search.
  if (tail.substr(1, 3) == "all") return true;
  if (user && tail.find(*user) != std::string_view::npos) return true;
  return tail.find("all") != std::string_view::npos;
}

/// The end of the plain text from `p` on: the first "@" or line feed, or
/// the end of the line. Eight bytes are tested at a time (a byte equal to
/// either one is a zero byte of the block XORed with it), since memchr
/// costs more in calls than in bytes on text this short.
std::size_t plain_text_end(std::string_view line, std::size_t p) {
  if constexpr (std::endian::native == std::endian::little) {
    constexpr std::uint64_t ones = 0x0101010101010101, highs = 0x8080808080808080;
    for (; p + 8 <= line.size(); p += 8) {
      std::uint64_t x;
      std::memcpy(&x, line.data() + p, 8);
      const std::uint64_t at = x ^ (ones * '@'), lf = x ^ (ones * '\n');
      // The lowest flagged byte of each test is a true match.
      if (std::uint64_t hit = ((at - ones) & ~at & highs) | ((lf - ones) & ~lf & highs))
        return p + static_cast<std::size_t>(std::countr_zero(hit)) / 8;
    }
  }
  while (p < line.size() && line[p] != '@' && line[p] != '\n') ++p;
  return p;
}

/// The filtered text as it grows: a piece of the line itself as long as it
/// is one piece, since most descriptions hold no code but a last "@r" and
/// need no copy; a second piece, or a line feed, moves it into the buffer.
struct FilteredText {
  std::string& buffer;
  std::string_view text;
  bool in_buffer = false;

  void to_buffer() {
    buffer.assign(text);
    in_buffer = true;
  }
  void add(std::string_view piece) {
    if (!in_buffer) {
      if (text.empty()) {
        text = piece;
        return;
      }
      if (piece.empty()) return;
      to_buffer();
    }
    buffer.append(piece);
  }
  void add_line_feed() {
    if (!in_buffer) to_buffer();
    buffer += '\n';
  }
  std::string_view result() const { return in_buffer ? std::string_view(buffer) : text; }
};

}  // namespace

std::optional<std::string> filter_description(std::string_view line,
                                              const std::optional<std::string>& user) {
  std::string buffer;
  std::string_view text;
  if (!filter_description_into(line, user, buffer, text)) return std::nullopt;
  return std::string(text);
}

bool filter_description_into(std::string_view line, const std::optional<std::string>& user,
                             std::string& buffer, std::string_view& text) {
  // Virtual path, disk path and third field, each with the whitespace
  // behind it.
  std::size_t p = skip_space(line, skip_word(line, 0));
  p = skip_space(line, skip_word(line, p));
  p = skip_space(line, skip_word(line, p));

  FilteredText out{buffer, line.substr(p, 0)};
  // The description ends at the line's line feed. Text up to the next "@"
  // is taken in one piece.
  while (p < line.size() && line[p] != '\n') {
    if (line[p] != '@') {
      std::size_t run = plain_text_end(line, p);
      out.add(line.substr(p, run - p));
      p = run;
      continue;
    }
    ++p;  // the code letter
    if (p < line.size() && line[p] == 'n') {
      out.add_line_feed();
      ++p;
      continue;
    }
    // A code that keeps the line out decides: what follows it no longer
    // matters.
    if (p < line.size() && line[p] == 'r' && !access_code_passes(line.substr(p), user))
      return false;
    // Drop the token and the one whitespace byte that ends it; the line's
    // own line feed ends the description.
    p = skip_word(line, p);
    if (p == line.size() || line[p] == '\n') break;
    ++p;
  }
  text = out.result();
  return true;
}

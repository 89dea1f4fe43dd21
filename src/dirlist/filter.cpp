#include "dirlist/filter.h"

#include <bit>
#include <cstdint>
#include <cstring>

#include "dirlist/words.h"

namespace {

/// The access rule of one "@r" code: `tail` runs from its letter r to the
/// end of the line.
bool access_code_passes(std::string_view tail, const std::optional<std::string>& user) {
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

}  // namespace

std::optional<std::string> filter_description(std::string_view line,
                                              const std::optional<std::string>& user) {
  std::string out;
  if (!filter_description_into(line, user, out)) return std::nullopt;
  return out;
}

bool filter_description_into(std::string_view line, const std::optional<std::string>& user,
                             std::string& out) {
  // Virtual path, disk path and third field, each with the whitespace
  // behind it.
  std::size_t p = skip_space(line, skip_word(line, 0));
  p = skip_space(line, skip_word(line, p));
  p = skip_space(line, skip_word(line, p));

  out.clear();
  out.reserve(line.size() - p);
  bool admitted = true;
  // The description ends at the line's line feed. Text up to the next "@"
  // is copied in one piece.
  while (p < line.size() && line[p] != '\n') {
    if (line[p] != '@') {
      std::size_t run = plain_text_end(line, p);
      out.append(line, p, run - p);
      p = run;
      continue;
    }
    ++p;  // the code letter
    if (p < line.size() && line[p] == 'n') {
      out += '\n';
      ++p;
      continue;
    }
    if (p < line.size() && line[p] == 'r' && !access_code_passes(line.substr(p), user))
      admitted = false;
    // Drop the token and the one whitespace byte that ends it; the line's
    // own line feed ends the description.
    p = skip_word(line, p);
    if (p == line.size() || line[p] == '\n') break;
    ++p;
  }
  return admitted;
}

#include "dirlist/filter.h"

#include <algorithm>

#include "dirlist/words.h"

namespace {

/// The access rule of one "@r" code: `tail` runs from its letter r to the
/// end of the line.
bool access_code_passes(std::string_view tail, const std::optional<std::string>& user) {
  if (user && tail.find(*user) != std::string_view::npos) return true;
  return tail.find("all") != std::string_view::npos;
}

}  // namespace

std::optional<std::string> filter_description(std::string_view line,
                                              const std::optional<std::string>& user) {
  // Virtual path, disk path and third field, each with the whitespace
  // behind it.
  std::size_t p = skip_space(line, skip_word(line, 0));
  p = skip_space(line, skip_word(line, p));
  p = skip_space(line, skip_word(line, p));

  std::string out;
  out.reserve(line.size() - p);
  bool admitted = true;
  // The description ends at the line's line feed. Text up to the next "@"
  // is copied in one piece (two memchr scans beat a byte loop that tests
  // for both, and find_first_of calls memchr once per byte).
  const std::size_t end = std::min(line.find('\n', p), line.size());
  while (p < end) {
    if (line[p] != '@') {
      std::size_t run = std::min(line.find('@', p), end);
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
  if (!admitted) return std::nullopt;
  return out;
}

#include "dirlist/filter.h"

#include "dirlist/words.h"

namespace {

/// Whether an "@r" code admits the line: `tail` runs from its letter r to
/// the end of the line.
bool access_code_passes(std::string_view tail, const std::optional<std::string>& user) {
  if (user && tail.find(*user) != std::string_view::npos) return true;
  return tail.find("all") != std::string_view::npos;
}

}  // namespace

bool filter_description(std::string_view line, const std::optional<std::string>& user,
                        std::string& description) {
  description.clear();
  std::size_t p = skip_fields(line, 0, 3);
  while (p < line.size() && line[p] != '\n') {
    if (line[p] != '@') {
      const std::size_t plain = line.find_first_of("@\n", p);
      const std::size_t stop = plain == std::string_view::npos ? line.size() : plain;
      description.append(line, p, stop - p);
      p = stop;
      continue;
    }
    ++p;  // the code letter
    if (p < line.size() && line[p] == 'n') {
      description += '\n';
      ++p;
      continue;
    }
    // A code that fails keeps the line out, whatever follows it.
    if (p < line.size() && line[p] == 'r' && !access_code_passes(line.substr(p), user))
      return false;
    // The token goes with the one whitespace byte that ends it; the line's
    // own line feed ends the description.
    p = skip_word(line, p);
    if (p == line.size() || line[p] == '\n') break;
    ++p;
  }
  return true;
}

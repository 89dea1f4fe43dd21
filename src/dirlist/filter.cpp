#include "dirlist/filter.h"

#include <algorithm>
#include <cstring>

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
  // The description ends at the line's line feed.
  const std::string_view text = line.substr(0, std::min(line.find('\n', p), line.size()));
  while (p < text.size()) {
    if (text[p] != '@') {
      const void* at = std::memchr(text.data() + p, '@', text.size() - p);
      const std::size_t code =
          at ? static_cast<std::size_t>(static_cast<const char*>(at) - text.data()) : text.size();
      description.append(text, p, code - p);
      p = code;
      continue;
    }
    ++p;  // the code letter
    if (p < text.size() && text[p] == 'n') {
      description += '\n';
      ++p;
      continue;
    }
    // A code that fails keeps the line out, whatever follows it.
    if (p < text.size() && text[p] == 'r' && !access_code_passes(line.substr(p), user))
      return false;
    // The token goes with the one whitespace byte that ends it.
    p = skip_word(text, p);
    if (p < text.size()) ++p;
  }
  return true;
}

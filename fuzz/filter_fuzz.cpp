// Fuzzes the description and access filter with arbitrary list lines and
// user names.
//
// Input: one flag byte (bit 0: a user name is given), then the user name up
// to a NUL byte when the flag is set, then the list line. The line is cut
// the way the list reader hands it over: at its first NUL byte and behind
// its first line feed.
#include <optional>
#include <string>

#include "dirlist/filter.h"
#include "fuzz_check.h"

namespace {

/// Where the fourth field of `line` begins: three words, each with the
/// blanks behind it, are skipped.
std::size_t description_start(std::string_view line) {
  std::size_t p = 0;
  for (int field = 0; field < 3; ++field) {
    while (p < line.size() && !is_blank_byte(line[p])) ++p;
    while (p < line.size() && is_blank_byte(line[p])) ++p;
  }
  return p;
}

/// The description: the fourth field on, its line feed excluded.
std::string_view description_of(std::string_view line) {
  std::string_view d = line.substr(description_start(line));
  if (!d.empty() && d.back() == '\n') d.remove_suffix(1);
  return d;
}

/// The filter once more, a byte at a time: "@n" is a line feed; any other
/// "@" drops its token up to the next blank, and that blank; an "@r" code
/// fails unless the user's name or "all" stands between its r and the end
/// of the line.
std::optional<std::string> second_filter(std::string_view line,
                                         const std::optional<std::string>& user) {
  std::size_t start = description_start(line);
  std::string_view d = description_of(line);
  std::string out;
  bool admitted = true;
  std::size_t i = 0;
  while (i < d.size()) {
    if (d[i] != '@') {
      out += d[i++];
      continue;
    }
    char letter = i + 1 < d.size() ? d[i + 1] : '\0';
    if (letter == 'n') {
      out += '\n';
      i += 2;
      continue;
    }
    if (letter == 'r') {
      std::string_view rest = line.substr(start + i + 1);
      bool named = user && rest.find(*user) != std::string_view::npos;
      if (!named && rest.find("all") == std::string_view::npos) admitted = false;
    }
    std::size_t blank = i + 1;
    while (blank < d.size() && !is_blank_byte(d[blank])) ++blank;
    i = blank + 1;
  }
  if (!admitted) return std::nullopt;
  return out;
}

/// The filter's result as one value: the description, or nothing when
/// the line is kept out. The string handed in holds text of an earlier
/// line, as a reader's does.
std::optional<std::string> filter(std::string_view line, const std::optional<std::string>& user) {
  std::string description = "text of an earlier line @rsysop\n";
  if (!filter_description(line, user, description)) return std::nullopt;
  return description;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::string_view bytes = input_bytes(data, size);
  bool has_user = bytes[0] & 1;
  bytes.remove_prefix(1);
  std::optional<std::string> user;
  if (has_user) user = std::string(take_field(bytes));
  std::string_view line = take_field(bytes);
  std::size_t nl = line.find('\n');
  if (nl != std::string_view::npos) line = line.substr(0, nl + 1);

  std::string_view description = description_of(line);
  std::optional<std::string> text = filter(line, user);
  require(text == second_filter(line, user), "the filter differs from the second reading");

  bool has_access_code = description.find("@r") != std::string_view::npos;
  require(text || has_access_code, "only an access code keeps a line out");
  if (text) {
    require(text->size() <= description.size(), "the text is never longer than the description");
    require(text->find('@') == std::string::npos, "every @ begins a code, and codes never show");
    std::size_t breaks = 0;
    for (std::size_t at = description.find("@n"); at != std::string_view::npos;
         at = description.find("@n", at + 1))
      ++breaks;
    require(count_byte(*text, '\n') <= breaks, "line feeds come from @n codes alone");
  }
  if (description.find('@') == std::string_view::npos)
    require(text && *text == description, "a description without codes is shown as it is");

  // The user name can only admit more lines; it never changes the text.
  std::optional<std::string> nobody = filter(line, std::nullopt);
  std::optional<std::string> anybody = filter(line, std::string());
  require(anybody.has_value(), "an empty user name admits every line");
  if (text) require(*text == *anybody, "the text does not depend on the user");
  if (nobody) {
    require(text.has_value(), "a line admitted to everyone is admitted to each user");
    require(*nobody == *anybody, "the text does not depend on the user");
  }
  return 0;
}

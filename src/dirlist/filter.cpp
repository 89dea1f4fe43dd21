/*
 * Each function here ends in filtering::filter_line; they differ in who keeps the buffer and
 * whether `line` may run on.
 */
#include "dirlist/filter.h"

#include "dirlist/filter_line.h"

std::optional<std::string> filter_description(std::string_view line,
                                              const std::optional<std::string>& user) {
  std::string buffer;
  std::string_view text;
  if (!filter_description_into(line, user, buffer, text)) return std::nullopt;
  // Copied because `text` points into the local `buffer`, which dies on return.
  return std::string(text);
}

bool filter_description_into(std::string_view line, const std::optional<std::string>& user,
                             std::string& buffer, std::string_view& text) {
  std::size_t end;
  // With false, an access code searches to the end of `line`, past any line feed, so `line` must
  // hold one line only.
  return filtering::filter_line(line, user, buffer, text, end, false);
}

bool filter_description_into(std::string_view line, const std::optional<std::string>& user,
                             std::string& buffer, std::string_view& text, std::size_t& end) {
  return filtering::filter_line(line, user, buffer, text, end, true);
}

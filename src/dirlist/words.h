// Whitespace and words of a list line.
#pragma once

#include <cstddef>
#include <string_view>

/// True for the six whitespace bytes: blank, tab, line feed, vertical tab,
/// form feed and carriage return. Every other byte is an ordinary character.
constexpr bool is_list_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

/// The position of the first whitespace byte at or after `pos`, or the end.
constexpr std::size_t skip_word(std::string_view line, std::size_t pos) {
  while (pos < line.size() && !is_list_space(line[pos])) ++pos;
  return pos;
}

/// The position of the first ordinary byte at or after `pos`, or the end.
constexpr std::size_t skip_space(std::string_view line, std::size_t pos) {
  while (pos < line.size() && is_list_space(line[pos])) ++pos;
  return pos;
}

/// The position behind `fields` words from `pos` on, each with the
/// whitespace behind it.
constexpr std::size_t skip_fields(std::string_view line, std::size_t pos, unsigned fields) {
  for (unsigned i = 0; i < fields; ++i) pos = skip_space(line, skip_word(line, pos));
  return pos;
}

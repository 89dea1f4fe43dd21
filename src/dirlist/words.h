// Whitespace and words of a list line.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

/// True for the six whitespace bytes: blank, tab, line feed, vertical tab,
/// form feed and carriage return. Every other byte is an ordinary character.
constexpr bool is_list_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

/// The position of the first whitespace byte at or after `pos`, or the end.
constexpr std::size_t skip_word(std::string_view line, std::size_t pos) {
  if (!std::is_constant_evaluated() && std::endian::native == std::endian::little) {
    // Whitespace is all below 0x21. Eight bytes at a time: `low` flags the
    // first byte below 0x21 among them, and the lowest flag is that byte
    // (a flag above it may be false, from the borrow); the bytes from 0x80
    // up are never flagged.
    constexpr std::uint64_t ones = 0x0101010101010101, highs = 0x8080808080808080;
    while (pos + 8 <= line.size()) {
      std::uint64_t x;
      std::memcpy(&x, line.data() + pos, 8);
      const std::uint64_t low = (x - ones * 0x21) & ~x & highs;
      if (!low) {
        pos += 8;
        continue;
      }
      pos += static_cast<std::size_t>(std::countr_zero(low)) / 8;
      if (is_list_space(line[pos])) return pos;
      ++pos;  // a control byte that is no whitespace
    }
  }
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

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
  // Every line's long words are skipped more than once, so eight bytes are
  // tested at a time: whitespace is all below 0x21, and a block without a
  // byte below 0x21 (bytes from 0x80 up never count) holds none.
  // The lowest byte that the test flags is below 0x21 indeed, and where the
  // bytes lie in memory order the byte loop can start there.
  if (!std::is_constant_evaluated()) {
    constexpr std::uint64_t ones = 0x0101010101010101, highs = 0x8080808080808080;
    while (pos + 8 <= line.size()) {
      std::uint64_t x;
      std::memcpy(&x, line.data() + pos, 8);
      if (std::uint64_t low = (x - ones * 0x21) & ~x & highs) {
        if constexpr (std::endian::native == std::endian::little)
          pos += static_cast<std::size_t>(std::countr_zero(low)) / 8;
        break;
      }
      pos += 8;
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

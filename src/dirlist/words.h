// Whitespace and words of a list line.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "dirlist/byte_lanes.h"

/// True for the six whitespace bytes: blank, tab, line feed, vertical tab,
/// form feed and carriage return. Every other byte is an ordinary character.
constexpr bool is_list_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

/// The position of the first whitespace byte at or after `pos`, or the end.
constexpr std::size_t skip_word(std::string_view line, std::size_t pos) {
  // Every line's long words are skipped more than once, so they are tested
  // a block at a time: sixteen bytes where the processor compares them at
  // once, then eight in an integer.
  if (!std::is_constant_evaluated()) {
#ifdef TVK_BYTE_LANES
    while (pos + byte_lanes::width <= line.size()) {
      if (std::uint64_t ws = byte_lanes::whitespace(byte_lanes::load(line.data() + pos)))
        return pos + byte_lanes::first_lane(ws);
      pos += byte_lanes::width;
    }
#endif
    // Whitespace is all below 0x21, and a block without a byte below 0x21
    // (bytes from 0x80 up never count) holds none. The lowest byte that the
    // test flags is below 0x21 indeed, and where the bytes lie in memory
    // order the byte loop can start there.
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

/// skip_word for a word that is mostly longer than a block, as a virtual
/// path is: where 48 bytes lie inside the line their whitespace is found
/// in one mask, without a loop whose end the processor must guess.
inline std::size_t skip_long_word(std::string_view line, std::size_t pos) {
#ifdef TVK_BYTE_LANES
  if (pos + byte_lanes::wide <= line.size()) {
    if (const std::uint64_t ws = byte_lanes::whitespace_bits(line.data() + pos))
      return pos + static_cast<std::size_t>(std::countr_zero(ws));
    pos += byte_lanes::wide;
  }
#endif
  return skip_word(line, pos);
}

/// The position of the first ordinary byte at or after `pos`, or the end.
constexpr std::size_t skip_space(std::string_view line, std::size_t pos) {
  while (pos < line.size() && is_list_space(line[pos])) ++pos;
  return pos;
}

/// The position behind `fields` words from `pos` on, each with the
/// whitespace behind it: skip_space(line, skip_word(line, pos)) as many
/// times. Where a block's whitespace mask is at hand, every change from
/// word to whitespace and back within it is found in that one mask.
constexpr std::size_t skip_fields(std::string_view line, std::size_t pos, unsigned fields) {
  // Even steps end a word, odd ones a run of whitespace.
  unsigned step = 0;
  const unsigned steps = 2 * fields;
#ifdef TVK_BYTE_LANES
  if (!std::is_constant_evaluated()) {
    // Most lines hold their leading fields within 48 bytes: there the
    // steps alternate between the end of a word and the start of the next
    // one, the byte before `pos` counting as ordinary, so the last step
    // ends at the fields-th start of a word behind `pos`: a bit of one mask
    // (byte i set when it is ordinary and byte i - 1 whitespace).
    if (steps > 0 && pos + byte_lanes::wide <= line.size()) {
      const std::uint64_t ws = byte_lanes::whitespace_bits(line.data() + pos);
      std::uint64_t starts = ~ws & (ws << 1) & ((std::uint64_t{1} << byte_lanes::wide) - 1);
      for (unsigned k = 1; k < fields; ++k) starts &= starts - 1;
      if (starts) return pos + static_cast<std::size_t>(std::countr_zero(starts));
    }
    for (; step < steps && pos + byte_lanes::width <= line.size(); pos += byte_lanes::width) {
      const std::uint64_t ws = byte_lanes::whitespace(byte_lanes::load(line.data() + pos));
      for (std::size_t i = 0;;) {
        const std::uint64_t ends = (step % 2 == 0 ? ws : ~ws) & byte_lanes::lanes_from(i);
        if (!ends) break;
        i = byte_lanes::first_lane(ends);
        if (++step == steps) return pos + i;
      }
    }
  }
#endif
  for (; step < steps; ++step) pos = step % 2 == 0 ? skip_word(line, pos) : skip_space(line, pos);
  return pos;
}

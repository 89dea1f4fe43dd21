// Hashing the short texts of a tree, names and paths, eight bytes at a
// time: they are short, and the library's hash spends more on mixing than
// on their bytes. Shared by the children's index and the table of paths.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

inline constexpr std::uint64_t hash_factor = 0x9e37'79b9'7f4a'7c15;

/// The last bytes of a text, fewer than eight, in one number: loads of
/// fixed sizes that may overlap, since a copy of a variable length is a
/// call.
inline std::uint64_t last_bytes(std::string_view rest) {
  const std::size_t n = rest.size();
  if (n >= 4) {
    std::uint32_t a, b;
    std::memcpy(&a, rest.data(), 4);
    std::memcpy(&b, rest.data() + n - 4, 4);
    return static_cast<std::uint64_t>(a) << 32 | b;
  }
  if (n == 0) return 0;
  return static_cast<std::uint64_t>(static_cast<unsigned char>(rest[0])) << 16 |
         static_cast<std::uint64_t>(static_cast<unsigned char>(rest[n / 2])) << 8 |
         static_cast<unsigned char>(rest[n - 1]);
}

/// Mixes the whole eight-byte words of `text` into `hash`, and returns the
/// bytes after them (fewer than eight) in `tail` as last_bytes gives them.
inline std::uint64_t mix_words(std::uint64_t hash, std::string_view text, std::uint64_t& tail) {
  std::size_t i = 0;
  for (; i + 8 <= text.size(); i += 8) {
    std::uint64_t x;
    std::memcpy(&x, text.data() + i, 8);
    hash = (hash ^ x) * hash_factor;
    hash ^= hash >> 29;
  }
  tail = last_bytes(text.substr(i));
  return hash;
}

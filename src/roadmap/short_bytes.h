// Copying and comparing short pieces of text inline.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

/// Copies `N` bytes from each end of the `size` bytes at `from` (N <= size
/// <= 2N): two copies of a fixed size that overlap where the piece is
/// shorter than both.
template <std::size_t N>
[[gnu::always_inline]] inline void copy_ends(char* to, const char* from, std::size_t size) {
  char first[N], last[N];
  std::memcpy(first, from, N);
  std::memcpy(last, from + size - N, N);
  std::memcpy(to, first, N);
  std::memcpy(to + size - N, last, N);
}

/// Copies the `size` bytes at `from` to `to`, reading and writing only
/// those. Names, descriptions and the pieces of a roadmap line are short,
/// and a call to the library's copy costs more than the copy: up to 64
/// bytes are copied inline.
[[gnu::always_inline]] inline void copy_bytes(char* to, const char* from, std::size_t size) {
  // The shortest first: a name is a few bytes, a description a few dozen.
  if (size <= 16) {
    if (size >= 8) {
      copy_ends<8>(to, from, size);
    } else if (size >= 4) {
      copy_ends<4>(to, from, size);
    } else if (size > 0) {
      to[0] = from[0];
      to[size / 2] = from[size / 2];
      to[size - 1] = from[size - 1];
    }
  } else if (size <= 32) {
    copy_ends<16>(to, from, size);
  } else if (size <= 64) {
    copy_ends<32>(to, from, size);
  } else {
    std::memcpy(to, from, size);
  }
}

/// Whether `a` and `b` hold the same bytes. Names are short, and most
/// compared with a name of the same length differ from it: up to sixteen
/// bytes are compared inline, as two words of a fixed size from each end.
[[gnu::always_inline]] inline bool same_bytes(std::string_view a, std::string_view b) {
  const std::size_t size = a.size();
  if (size != b.size()) return false;
  auto word = [](const char* at) {
    std::uint64_t w;
    std::memcpy(&w, at, 8);
    return w;
  };
  auto half = [](const char* at) {
    std::uint32_t w;
    std::memcpy(&w, at, 4);
    return w;
  };
  if (size > 16) return std::memcmp(a.data(), b.data(), size) == 0;
  if (size >= 8)
    return ((word(a.data()) ^ word(b.data())) |
            (word(a.data() + size - 8) ^ word(b.data() + size - 8))) == 0;
  if (size >= 4)
    return ((half(a.data()) ^ half(b.data())) |
            (half(a.data() + size - 4) ^ half(b.data() + size - 4))) == 0;
  for (std::size_t i = 0; i < size; ++i)
    if (a[i] != b[i]) return false;
  return true;
}

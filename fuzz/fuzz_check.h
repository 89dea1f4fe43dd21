// What the fuzz targets share: the way an input is cut into fields, and
// stopping at a broken invariant.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string_view>
#include <vector>

/// Stops the run when `holds` is false, so that libFuzzer keeps the input
/// as a crash; `what` names the invariant on standard error.
inline void require(bool holds, const char* what) {
  if (holds) return;
  std::fputs("broken invariant: ", stderr);
  std::fputs(what, stderr);
  std::fputc('\n', stderr);
  __builtin_trap();
}

/// The fuzzer's input as bytes.
inline std::string_view input_bytes(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

/// Takes the text up to the first NUL byte (or the end) off the front of
/// `bytes`, the NUL with it.
inline std::string_view take_field(std::string_view& bytes) {
  std::size_t nul = bytes.find('\0');
  std::string_view field = bytes.substr(0, nul);
  bytes.remove_prefix(nul == std::string_view::npos ? bytes.size() : nul + 1);
  return field;
}

/// The six whitespace bytes of a list line, written out again here so that
/// the targets do not check the code against itself.
inline bool is_blank_byte(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

/// Number of times `c` occurs in `text`.
inline std::size_t count_byte(std::string_view text, char c) {
  std::size_t n = 0;
  for (char b : text) n += b == c;
  return n;
}

// The hashes of a path's prefixes, one for each component's end, in one
// pass over the path eight bytes at a time: the words before a prefix's
// last partial word are mixed once for all the prefixes that hold them,
// and each prefix costs one more step, over its partial word and its
// length. The hash of a prefix depends on its bytes only, not on what
// follows it nor on how it was reached.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

/// A path's hash, part way: the state after the whole eight-byte words of
/// its first `mixed` bytes, a multiple of eight.
struct PathHashState {
  std::uint64_t state = 0x7476'6b5f'7061'7468;  ///< nothing mixed yet
  std::size_t mixed = 0;
};

/// The bytes of `word` that are "/", each as its top bit; exact for every
/// byte, since no sum carries from one byte into the next.
inline std::uint64_t slash_bytes(std::uint64_t word) {
  constexpr std::uint64_t low7 = 0x7f7f'7f7f'7f7f'7f7f;
  const std::uint64_t x = word ^ 0x2f2f'2f2f'2f2f'2f2f;  // "/" becomes zero
  return ~(((x & low7) + low7) | x | low7);
}

/// Where one component of a path ends (at its "/" or at the end of the
/// path), and the hash of the path up to there.
struct PathCut {
  std::size_t end;
  std::uint64_t hash;
};

/// Cuts `path` at every "/" and appends a PathCut for each component in
/// turn to `cuts`.
void cut_and_hash_path(std::string_view path, std::vector<PathCut>& cuts);

/// The hash of `path`, whose first `hashing.mixed` bytes are those that
/// `hashing` was made from; leaves in `hashing` the state after the whole
/// words of `path`, from which a longer path that begins with it goes on.
std::uint64_t extend_path_hash(PathHashState& hashing, std::string_view path);

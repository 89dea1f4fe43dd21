#include "roadmap/path_hash.h"

#include <bit>
#include <cstring>

#include "roadmap/hash_bytes.h"

namespace {

/// Eight bytes at `bytes` as one number whose lowest byte is the first, on
/// any host, so that a shift drops the same bytes everywhere.
std::uint64_t load_word(const char* bytes) {
  std::uint64_t word;
  std::memcpy(&word, bytes, 8);
  if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
  return word;
}

/// Four bytes at `bytes`, as load_word orders them.
std::uint64_t load_half(const char* bytes) {
  std::uint32_t half;
  std::memcpy(&half, bytes, 4);
  if constexpr (std::endian::native == std::endian::big) half = __builtin_bswap32(half);
  return half;
}

/// The bytes of `path` from `begin` to its end, fewer than eight, as
/// load_word orders them, with zeros above: loads of fixed sizes that end
/// at the path's end, since a copy of a variable length is a call and the
/// bytes after the path are not ours to read.
std::uint64_t last_word(std::string_view path, std::size_t begin) {
  const std::size_t n = path.size();
  const std::size_t size = n - begin;
  if (size == 0) return 0;
  if (n >= 8) return load_word(path.data() + n - 8) >> (8 * (8 - size));
  // The whole path is shorter than a word, so `begin` is 0.
  const char* bytes = path.data();
  if (size >= 4)
    return load_half(bytes) | (load_half(bytes + size - 4) >> (8 * (8 - size))) << 32;
  auto byte = [&](std::size_t i) {
    return static_cast<std::uint64_t>(static_cast<unsigned char>(bytes[i])) << (8 * i);
  };
  return byte(0) | byte(size / 2) | byte(size - 1);
}

/// One bit for each byte of `word` that is "/", the first byte's lowest.
std::uint64_t slash_bits(std::uint64_t word) {
  // The top bits of the bytes, gathered by one product into its top byte.
  return ((slash_bytes(word) >> 7) * 0x0102'0408'1020'4080) >> 56;
}

/// `state` with one more whole word mixed in.
std::uint64_t mix(std::uint64_t state, std::uint64_t word) {
  state = (state ^ word) * hash_factor;
  return state ^ (state >> 29);
}

/// The hash of a path of `size` bytes: `state` after its whole words, and
/// `partial` its bytes after them. The size tells apart paths whose last
/// bytes are zeros. A product carries a bit only upwards, so the upper half
/// is folded onto the lower one first: a difference in a high byte of the
/// partial word then changes all of the hash's upper half, which the table
/// probes with.
std::uint64_t finish(std::uint64_t state, std::uint64_t partial, std::size_t size) {
  state ^= partial ^ (static_cast<std::uint64_t>(size) << 56);
  state = (state ^ (state >> 32)) * hash_factor;
  return state ^ (state >> 32);
}

}  // namespace

void cut_and_hash_path(std::string_view path, std::vector<PathCut>& cuts) {
  const std::size_t n = path.size();
  std::uint64_t state = PathHashState{}.state;
  // Sixty-four bytes at a time: first the words, the state in front of
  // each, and where the "/" are, one bit a byte; then one step per "/".
  // Two loops whose ends depend on the path, instead of one per word
  // whose end depends on how many "/" the word holds.
  std::uint64_t words[8], states[8];
  for (std::size_t base = 0;; base += 64) {
    std::size_t i = 0;
    std::uint64_t slashes = 0;
    for (; i < 8 && base + 8 * i + 8 <= n; ++i) {
      const std::uint64_t word = load_word(path.data() + base + 8 * i);
      words[i] = word;
      states[i] = state;
      slashes |= slash_bits(word) << (8 * i);
      state = mix(state, word);
    }
    const bool last = i < 8;
    if (last) {
      // The zeros above the last bytes are no "/".
      words[i] = last_word(path, base + 8 * i);
      states[i] = state;
      slashes |= slash_bits(words[i]) << (8 * i);
    }
    for (; slashes; slashes &= slashes - 1) {
      const int at = std::countr_zero(slashes);
      const std::size_t end = base + static_cast<std::size_t>(at);
      const int before = 8 * (at & 7);  // bits of the word in front of the "/"
      cuts.push_back(
          {end, finish(states[at >> 3], words[at >> 3] & ((std::uint64_t{1} << before) - 1), end)});
    }
    if (last) {
      cuts.push_back({n, finish(state, words[i], n)});
      return;
    }
  }
}

std::uint64_t extend_path_hash(PathHashState& hashing, std::string_view path) {
  for (; hashing.mixed + 8 <= path.size(); hashing.mixed += 8)
    hashing.state = mix(hashing.state, load_word(path.data() + hashing.mixed));
  return finish(hashing.state, last_word(path, hashing.mixed), path.size());
}

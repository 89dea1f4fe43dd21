// Sixteen bytes of a line tested at once: which of them are whitespace, or
// "@" or a line feed, as a bit mask. Only where the processor has 16-byte
// vectors with a cheap way to a bit mask (SSE2 on x86, NEON on arm64);
// elsewhere TVK_BYTE_LANES stays undefined and the callers test eight bytes
// at a time in an ordinary integer.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#define TVK_BYTE_LANES 1
#elif defined(__ARM_NEON) && defined(__aarch64__)
#include <arm_neon.h>
#define TVK_BYTE_LANES 1
#endif

#ifdef TVK_BYTE_LANES
namespace byte_lanes {

typedef unsigned char v16 __attribute__((vector_size(16)));

/// The bytes in a block.
constexpr std::size_t width = 16;

#if defined(__SSE2__)
/// Bits that one byte of a block sets in a mask.
constexpr unsigned bits_per_lane = 1;
#else
constexpr unsigned bits_per_lane = 4;
#endif
/// The mask with every byte of a block set.
constexpr std::uint64_t all_lanes = bits_per_lane == 1 ? 0xFFFF : ~std::uint64_t{0};

/// The 16 bytes from `p`, which must all lie inside the caller's buffer.
inline v16 load(const char* p) {
  v16 v;
  std::memcpy(&v, p, width);
  return v;
}

/// Stores the 16 bytes of `v` at `p`.
inline void store(char* p, v16 v) { std::memcpy(p, &v, width); }

/// A bit mask of the bytes of `flags` that are 0xFF (every byte is 0 or
/// 0xFF): byte i sets bits_per_lane bits from bit i * bits_per_lane on.
inline std::uint64_t lane_mask(v16 flags) {
#if defined(__SSE2__)
  return static_cast<unsigned>(_mm_movemask_epi8((__m128i)flags));
#else
  // NEON has no move-mask: narrowing each 16-bit pair by a shift of four
  // keeps four bits of each byte, sixteen nibbles in 64 bits.
  return vget_lane_u64(vreinterpret_u64_u8(vshrn_n_u16(vreinterpretq_u16_u8((uint8x16_t)flags), 4)),
                       0);
#endif
}

/// The index of the first byte that a non-zero mask flags.
inline std::size_t first_lane(std::uint64_t mask) {
  return static_cast<std::size_t>(std::countr_zero(mask)) / bits_per_lane;
}

/// The mask of the bytes from byte `i` (below 16) of a block on.
inline std::uint64_t lanes_from(std::size_t i) { return all_lanes & (all_lanes << (i * bits_per_lane)); }

/// The mask of the whitespace bytes of `x`: blank, and tab to carriage
/// return (0x09-0x0D) as one unsigned range.
inline std::uint64_t whitespace(v16 x) {
  return lane_mask((v16)((x == ' ') | (x - '\t' <= '\r' - '\t')));
}

/// The mask of the bytes of `x` that are "@" or a line feed.
inline std::uint64_t at_or_line_feed(v16 x) { return lane_mask((v16)((x == '@') | (x == '\n'))); }

/// The mask of the line feeds of `x`.
inline std::uint64_t line_feeds(v16 x) { return lane_mask((v16)(x == '\n')); }

/// The bytes that whitespace_bits and line_feed_bits test.
constexpr std::size_t wide = 48;

/// The flags of three blocks (every byte 0 or 0xFF), one bit each: byte i
/// of the 48 is bit i.
inline std::uint64_t wide_mask(v16 a, v16 b, v16 c) {
#if defined(__SSE2__)
  return lane_mask(a) | lane_mask(b) << 16 | lane_mask(c) << 32;
#else
  // Each byte keeps its own bit of a group of eight; pairwise sums then
  // gather each group of eight into one byte, in order.
  const uint8x16_t weights = {1, 2, 4, 8, 16, 32, 64, 128, 1, 2, 4, 8, 16, 32, 64, 128};
  const uint8x16_t x = vandq_u8((uint8x16_t)a, weights);
  const uint8x16_t y = vandq_u8((uint8x16_t)b, weights);
  const uint8x16_t z = vandq_u8((uint8x16_t)c, weights);
  uint8x16_t sum = vpaddq_u8(vpaddq_u8(x, y), vpaddq_u8(z, vdupq_n_u8(0)));
  sum = vpaddq_u8(sum, sum);
  return vgetq_lane_u64(vreinterpretq_u64_u8(sum), 0);
#endif
}

/// The whitespace bytes of the 48 bytes from `p` (all inside the caller's
/// buffer), one bit each: byte i is bit i.
inline std::uint64_t whitespace_bits(const char* p) {
  auto flags = [p](std::size_t at) {
    const v16 x = load(p + at);
    return (v16)((x == ' ') | (x - '\t' <= '\r' - '\t'));
  };
  return wide_mask(flags(0), flags(16), flags(32));
}

/// The line feeds of the 48 bytes from `p` (all inside the caller's
/// buffer), one bit each: byte i is bit i.
inline std::uint64_t line_feed_bits(const char* p) {
  auto flags = [p](std::size_t at) { return (v16)(load(p + at) == '\n'); };
  return wide_mask(flags(0), flags(16), flags(32));
}

}  // namespace byte_lanes
#endif

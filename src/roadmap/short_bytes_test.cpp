// The inline copy and comparison of short texts: exactly the bytes asked
// for, at every length on both sides of each of their word sizes.
#include "roadmap/short_bytes.h"

#include <gtest/gtest.h>

#include <string>

namespace {

/// `size` bytes that differ from each other and from the fill around them.
std::string text_of(std::size_t size) {
  std::string text;
  for (std::size_t i = 0; i < size; ++i) text += static_cast<char>('A' + i % 50);
  return text;
}

constexpr std::size_t longest = 80;  // past the largest inline copy of 64

TEST(CopyBytes, CopiesEveryByteAndNoOther) {
  for (std::size_t size = 0; size <= longest; ++size) {
    const std::string from = text_of(size);
    // The copy lands between guard bytes, at an odd offset.
    std::string to(size + 17, '#');
    copy_bytes(to.data() + 7, from.data(), size);
    EXPECT_EQ(to, std::string(7, '#') + from + std::string(10, '#')) << "size " << size;
  }
}

TEST(SameBytes, TellsEveryDifferenceAtEveryLength) {
  for (std::size_t size = 0; size <= longest; ++size) {
    const std::string a = text_of(size);
    // Equal bytes in other storage, and bytes around the texts that differ.
    const std::string around = "x" + a + "y", other = "p" + a + "q";
    const std::string_view same(around.data() + 1, size), copy(other.data() + 1, size);
    EXPECT_TRUE(same_bytes(same, copy)) << "size " << size;
    for (std::size_t at = 0; at < size; ++at) {
      std::string b = a;
      b[at] = static_cast<char>(b[at] ^ 0x20);
      EXPECT_FALSE(same_bytes(a, b)) << "size " << size << ", byte " << at;
    }
    // A prefix is not the same text, nor a text one byte longer.
    if (size > 0) {
      EXPECT_FALSE(same_bytes(a, std::string_view(a).substr(0, size - 1)));
    }
    EXPECT_FALSE(same_bytes(a, a + "A"));
  }
}

}  // namespace

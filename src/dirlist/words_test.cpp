// Whitespace and words: exactly six whitespace bytes, and every other byte
// ordinary wherever it stands. A slip in how a byte is compared (a signed
// char against a limit) shows on one kind of machine or the other: char is
// signed on x86 and unsigned on ARM.
#include "dirlist/words.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "unit_support.h"

namespace {

constexpr std::string_view whitespace = " \t\n\v\f\r";

bool is_whitespace(char c) { return whitespace.find(c) != std::string_view::npos; }

// The scanner's compile-time path: the top-bit twins of blank, tab, line
// feed and carriage return are ordinary.
static_assert(skip_word("\xa0\x89\x8a\x8d x", 0) == 4);
static_assert(skip_space(" \t\xa0", 0) == 2);

TEST(ListSpace, ExactlySixBytesAreWhitespace) {
  for (int b = 0; b < 256; ++b)
    EXPECT_EQ(is_list_space(static_cast<char>(b)), is_whitespace(static_cast<char>(b))) << b;
}

TEST(SkipWord, EveryByteAtEveryPlaceOfABlockEndsTheWordOrNot) {
  // A 20-byte word holds the byte under test at each of the first 17
  // places: in the first block, across the block boundary and in the next.
  for (int b = 0; b < 256; ++b) {
    const char c = static_cast<char>(b);
    for (std::size_t at = 0; at < 17; ++at) {
      std::string word(20, 'w');
      word[at] = c;
      const std::size_t end = is_whitespace(c) ? at : word.size();
      if (skip_word(word, 0) != end) {
        ADD_FAILURE() << "byte " << b << " at " << at << ": word ends at " << skip_word(word, 0);
        return;
      }
      // From a later start, as the reader skips the second and third fields.
      if (at > 0 && skip_word(word, 1) != end) {
        ADD_FAILURE() << "byte " << b << " at " << at << " from 1";
        return;
      }
      // Whitespace right behind an ordinary byte ends the word there.
      if (!is_whitespace(c)) {
        for (char w : whitespace) {
          std::string split = word;
          split[at + 1] = w;
          if (skip_word(split, 0) != at + 1) {
            ADD_FAILURE() << "byte " << b << " at " << at << " before whitespace " << int(w);
            return;
          }
        }
      }
    }
  }
}

TEST(SkipFields, WordsAndTheWhitespaceBehindThem) {
  const std::string line = "/pub/tools\tC:\\TOOLS  \v 12 Tools and more";
  const std::vector<std::pair<unsigned, std::size_t>> cases = {
      {0, 0}, {1, 11}, {2, 23}, {3, 26}, {4, 32}, {9, line.size()}};
  for (const auto& [fields, end] : cases) EXPECT_EQ(skip_fields(line, 0, fields), end) << fields;
  // From inside a word, and from whitespace: a field of no bytes.
  EXPECT_EQ(skip_fields(line, 5, 1), 11u);
  EXPECT_EQ(skip_fields(line, 10, 1), 11u);
}

TEST(SkipSpace, StopsAtTheFirstOrdinaryByte) {
  for (int b = 0; b < 256; ++b) {
    const char c = static_cast<char>(b);
    for (std::size_t at = 0; at < 17; ++at) {
      std::string text = std::string(at, ' ') + c + "w";
      EXPECT_EQ(skip_space(text, 0), is_whitespace(c) ? at + 1 : at) << "byte " << b << " at " << at;
    }
  }
}

}  // namespace

// Whitespace and words: exactly six whitespace bytes, and every other byte
// ordinary wherever it stands in the blocks of eight bytes that a word is
// skipped by. A slip in how a byte is compared (a signed char against a
// limit, a mask that drops the top bit) shows on one kind of machine or the
// other: char is signed on x86 and unsigned on ARM.
#include "dirlist/words.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "unit_support.h"

namespace {

constexpr std::string_view whitespace = " \t\n\v\f\r";

bool is_whitespace(char c) { return whitespace.find(c) != std::string_view::npos; }

// What the scans mean, a byte at a time.
std::size_t plain_skip_word(std::string_view s, std::size_t pos) {
  while (pos < s.size() && !is_whitespace(s[pos])) ++pos;
  return pos;
}
std::size_t plain_skip_space(std::string_view s, std::size_t pos) {
  while (pos < s.size() && is_whitespace(s[pos])) ++pos;
  return pos;
}
std::size_t plain_skip_fields(std::string_view s, std::size_t pos, unsigned fields) {
  for (unsigned i = 0; i < fields; ++i) pos = plain_skip_space(s, plain_skip_word(s, pos));
  return pos;
}

/// Compares the three scans with the byte loops on `text` from `pos`;
/// returns a description of the first difference, or nothing.
std::string scans_differ(std::string_view text, std::size_t pos) {
  const ExactCopy copy(text);
  const std::string_view s = copy.view();
  if (skip_word(s, pos) != plain_skip_word(s, pos))
    return "skip_word ends at " + std::to_string(skip_word(s, pos));
  if (skip_space(s, pos) != plain_skip_space(s, pos))
    return "skip_space ends at " + std::to_string(skip_space(s, pos));
  for (unsigned fields = 0; fields <= 4; ++fields)
    if (skip_fields(s, pos, fields) != plain_skip_fields(s, pos, fields))
      return "skip_fields over " + std::to_string(fields) + " ends at " +
             std::to_string(skip_fields(s, pos, fields));
  return {};
}

std::string shown(std::string_view text) {
  std::string out;
  for (unsigned char c : text) out += std::to_string(c) + " ";
  return out;
}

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

TEST(Scans, EveryByteAtEveryPlaceOfA40ByteWordAsByteLoopsFindIt) {
  // A word, a run of whitespace and a list line's leading fields, each 40
  // bytes or more, with the byte under test at each place: in every byte
  // of the blocks of eight that a word is skipped by and in the bytes
  // behind the last whole block, from several starts.
  const std::vector<std::string> texts = {
      std::string(40, 'w'),
      std::string(40, ' '),
      std::string(" \t\n\v\f\r \t\n\v\f\r \t\n\v\f\r \t\n\v\f\r \t\n\v\f\r \t\n\v\f\r \t\n\v"),
      " C:\\BOARD\\FILES 1 A description to the end",
      "/pub/tools\tC:\\BOARD\\TOOLS   12 Tools and utilities for DOS",
      // A deep virtual path, and a long word.
      "/ARCH0/OS20/BBS0/DOS0/EDU0/PICSML C:\\BBS\\ARCH0\\OS20 1 Amateur radio",
      std::string(60, 'w'),
  };
  for (const std::string& base : texts) {
    for (int b = 0; b < 256; ++b) {
      for (std::size_t at = 0; at < base.size(); ++at) {
        std::string text = base;
        text[at] = static_cast<char>(b);
        for (std::size_t pos : {0, 1, 7, 8, 15, 16, 17}) {
          if (pos > text.size()) continue;
          if (std::string wrong = scans_differ(text, pos); !wrong.empty()) {
            ADD_FAILURE() << "byte " << b << " at " << at << " from " << pos << " in ["
                          << shown(text) << "]: " << wrong;
            return;
          }
        }
      }
    }
  }
}

TEST(Scans, ShortAndRandomLinesAsByteLoopsFindThem) {
  // Every length up to 100 of a line, and random lines of every shape:
  // words and whitespace runs shorter and longer than a block, across
  // block ends, up to the line's end.
  const std::string line =
      " C:\\BOARD\\FILES\\AREA   1\tA description@nwith two lines @rall and more text";
  for (std::size_t n = 0; n <= line.size(); ++n)
    for (std::size_t pos = 0; pos <= n && pos < 20; ++pos)
      if (std::string wrong = scans_differ(std::string_view(line).substr(0, n), pos);
          !wrong.empty())
        FAIL() << "the first " << n << " bytes from " << pos << ": " << wrong;

  const std::string bytes("ab \t\n\v\f\r\x80\xa0\x89\x1f\x21\x08\x0e@\0", 17);
  std::mt19937 random(20261220);
  for (int i = 0; i < 20000; ++i) {
    std::string text(random() % 100, 'a');
    // Runs of one byte, so that words and gaps of every width come up.
    for (std::size_t at = 0; at < text.size();) {
      const std::size_t run = 1 + random() % (random() % 4 == 0 ? 40 : 4);
      const char c = bytes[random() % bytes.size()];
      for (std::size_t k = 0; k < run && at < text.size(); ++k) text[at++] = c;
    }
    const std::size_t pos = text.empty() ? 0 : random() % (text.size() + 1);
    if (std::string wrong = scans_differ(text, pos); !wrong.empty())
      FAIL() << "[" << shown(text) << "] from " << pos << ": " << wrong;
  }
}

TEST(SkipFields, WordsAndTheWhitespaceBehindThem) {
  const std::string line = "/pub/tools\tC:\\TOOLS  \v 12 Tools and more";
  const std::vector<std::pair<unsigned, std::size_t>> cases = {{0, 0},  {1, 11}, {2, 23},
                                                               {3, 26}, {4, 32}, {9, line.size()}};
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
      EXPECT_EQ(skip_space(text, 0), is_whitespace(c) ? at + 1 : at)
          << "byte " << b << " at " << at;
    }
  }
}

}  // namespace

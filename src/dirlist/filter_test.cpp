// The description and access filter: what the roadmap shows of a
// description, and which lines a user may see.
#include "dirlist/filter.h"

#include <gtest/gtest.h>

#include <vector>

#include "unit_support.h"

namespace {

using Text = std::optional<std::string>;
const Text none = std::nullopt;

/// The filter's result as one value: the description, or none when the
/// line is kept out.
Text filter(std::string_view line, const Text& user) {
  std::string description = "stale";
  if (!filter_description(line, user, description)) return none;
  return description;
}

struct FilterCase {
  std::string description;  ///< the fourth field on, as it stands in the list
  Text user;                ///< -a, or none
  Text result;              ///< the filtered text, or none when the line is kept out
};

/// Each description runs from the fourth field of a line "/x C:\X 1 ...".
const std::vector<FilterCase> description_cases = {
    {"Tools and utilities", none, "Tools and utilities"},
    {"Tools and utilities", "bob", "Tools and utilities"},
    {"Tools@nfor DOS", none, "Tools\nfor DOS"},
    {"Tools@nfor DOS", "bob", "Tools\nfor DOS"},
    {"Tools and utilities@nfor DOS @rall", none, "Tools and utilities\nfor DOS "},
    {"Tools @rsysop,bob more", "bob", "Tools more"},
    {"Tools @rsysop,bob", none, none},
    {"Tools @rsysop,bob", "ann", none},
    {"Tools @rsysop for bob", "bob", "Tools for bob"},
    {"Small files @rsysop", none, none},
    {"@rsysop Small files", none, "Small files"},
    {"@rbob @rann", "bob", none},
    {"@rbob @rann", "ann", ""},
    {"@rann @rall", none, ""},
    {"@rall @rann", none, none},
    {"Bob @rbob", "Bob", none},
    {"Tools @roger", "roger", "Tools "},
    {"Tools @rsysop", "", "Tools "},
    {"A @rall  B", none, "A  B"},
    {"A @rall\tB", none, "A B"},
    {"A @rall\fB", "bob", "A B"},
    {"x @@y z", none, "x z"},
    {"x @@y z", "bob", "x z"},
    {"text @", none, "text "},
    {"text @", "bob", "text "},
    {"@rALL", none, none},
    // "all" right behind the r, in a longer token, or cut short.
    {"x @rall@nmore y", none, "x y"},
    {"x @rallen", "bob", "x "},
    {"x @ral", none, none},
    {"x @ral", "al", "x "},
    {"x @r", none, none},
    {"x @r", "", "x "},

    // Line feeds come from "@n" alone; text may follow without a blank.
    {"Tools@n", none, "Tools\n"},
    {"a@n@nb", none, "a\n\nb"},
    {"@nn", none, "\nn"},
    // Every other code is dropped with the one whitespace byte behind it,
    // a tab or any of the six as well as a blank; further whitespace stays.
    {"A @x\t\tB", none, "A \tB"},
    {"A @x\vB", none, "A B"},
    {"A @x\fB", none, "A B"},
    {"a @ b", none, "a b"},
    {"see x@y there", none, "see xthere"},
    {"A@NB", none, "A"},
    {"Tools @Rsysop", none, "Tools "},  // R is no access code
    {"@x @y", none, ""},
    {"", none, ""},
    {"", "bob", ""},
    // The user name or "all" may stand in a later code, or in any text
    // behind the code; in front of it they do not count.
    {"@rbob @xann", "ann", ""},
    {"@rsysop @xball", none, ""},
    {"ann @rbob", "ann", none},
    {"@rsysop @rbob", "sysop", none},
    // An empty user name admits every line.
    {"@rbob @rann", "", ""},
    // Bytes of 0x80 and above are ordinary characters.
    {"F\xfcr DOS\xff@n\xb3", none, "F\xfcr DOS\xff\n\xb3"},
    {"\xe4 @r\xe4hm", "\xe4hm", "\xe4 "},
    // A byte with the top bit set is never the plain byte below it: not
    // "@" (0xC0), not n or r (0xEE, 0xF2), not the a of "all" (0xE1), not
    // the d of a user name (0xE4).
    {"x\xc0n y\xc0r z \xc0", none, "x\xc0n y\xc0r z \xc0"},
    {"x @\xee y @\xf2sysop", none, "x y "},
    {"Open @r\xe1ll", none, none},
    {"Open @rdhm", "\xe4hm", none},
    {"Open @r\xe4hm", "dhm", none},
    {"Open @r\xe4hm", "\xe4hm", "Open "},
};

TEST(FilterDescription, DescriptionTable) {
  for (const FilterCase& c : description_cases) {
    SCOPED_TRACE("description [" + c.description + "] user " +
                 (c.user ? "[" + *c.user + "]" : std::string("none")));
    EXPECT_EQ(filter("/x C:\\X 1 " + c.description, c.user), c.result);
  }
}

TEST(FilterDescription, CodesAndTheLineFeedAtEveryPlaceOfALongDescription) {
  // A code or the line feed at every place of a description's first 85
  // bytes, behind disk paths of several lengths, and a code whose word runs
  // far on or to the very end of the text, give what they give anywhere
  // else: with the line's line feed and without it.
  struct Code {
    std::string text;  ///< what follows the plain text
    Text user;
    Text result;  ///< of the plain text "P" in front of it
  };
  const std::vector<Code> codes = {
      {"@nnext", none, "P\nnext"},
      {"@n@nx", none, "P\n\nx"},
      {"@rall next", none, "Pnext"},
      {"@rall\tnext", none, "Pnext"},
      {"@rallen next", none, "Pnext"},
      {"@rsysop next", none, none},
      {"@rsysop next", "sysop", "Pnext"},
      {"@rsysop next all", none, "Pnext all"},
      {"@rsys", "sysop", none},
      {"@x next", none, "Pnext"},
      {std::string("@").append(70, 'w') + " next", none, "Pnext"},
      {std::string("@").append(70, 'w') + "@n next", none, "Pnext"},
      {std::string("@").append(90, 'w'), none, "P"},
      {"@", none, "P"},
      {"", none, "P"},
      {"@rall", none, "P"},
  };
  for (std::size_t disk = 1; disk <= 17; disk += 4) {
    const std::string fields = "/x " + std::string(disk, 'D') + " 1 ";
    for (std::size_t plain = 0; plain <= 84; ++plain) {
      const std::string text(plain, 'p');
      for (const Code& c : codes) {
        std::string line = fields;
        line += text;
        line += c.text;
        // Built piece by piece: GCC 12 warns of an overlap that cannot
        // happen in "[" + line + "]" at -O3.
        std::string trace = "[";
        trace += line;
        trace += "]";
        if (c.user) trace += " -a" + *c.user;
        SCOPED_TRACE(trace);
        Text expected;
        if (c.result) {
          expected = text;
          expected->append(*c.result, 1);
        }
        ASSERT_EQ(filter(line + "\n", c.user), expected);
        ASSERT_EQ(filter(line, c.user), expected);
      }
    }
  }
}

/// Whole lines: where the description begins, and where it ends.
struct LineCase {
  std::string line;
  Text user;
  Text result;
};

const std::vector<LineCase> line_cases = {
    // Fewer than four fields: the description is empty.
    {"", none, ""},
    {"/x", none, ""},
    {"/x\n", none, ""},
    {"/x C:\\X", none, ""},
    {"/x C:\\X 1", none, ""},
    {"/x C:\\X 1\n", none, ""},
    {"/x C:\\X 1   ", none, ""},
    // Runs of blanks and tabs separate fields as one blank does; inside
    // the description they are kept.
    {"/x\tC:\\X\t1\tTools", none, "Tools"},
    {"/x  \t C:\\X \t\t 1   \t Tools  \tmore ", none, "Tools  \tmore "},
    {"/x\vC:\\X\f1\rTools", none, "Tools"},
    // The second and third fields are any words, "@" included.
    {"/x @rsysop @n Tools", none, "Tools"},
    // The line's own line feed ends the description and is never copied.
    {"/x C:\\X 1 Tools\n", none, "Tools"},
    {"/x C:\\X 1 Tools @rall\n", none, "Tools "},
    {"/x C:\\X 1 Tools @xyz\n", none, "Tools "},
    {"/x C:\\X 1 Tools @\n", none, "Tools "},
    {"/x C:\\X 1 @n\n", none, "\n"},
    {"/x C:\\X 1 Tools @rsysop\n", none, none},
    {"/x C:\\X 1 Tools @rsysop\n", "sysop", "Tools "},
};

TEST(FilterDescription, LineTable) {
  for (const LineCase& c : line_cases) {
    SCOPED_TRACE("line [" + c.line + "] user " +
                 (c.user ? "[" + *c.user + "]" : std::string("none")));
    EXPECT_EQ(filter(c.line, c.user), c.result);
  }
}

TEST(FilterDescription, EveryPlainByteIsCopiedWhereverItStands) {
  // Every byte but "@" and the line feed is copied, wherever it stands.
  // (The first byte is a plain one: whitespace there would still part the
  // fields.)
  for (int b = 1; b < 256; ++b) {
    if (b == '@' || b == '\n') continue;
    for (std::size_t at = 1; at < 18; ++at) {
      std::string text(21, 't');
      text[at] = static_cast<char>(b);
      Text got = filter("/x C:\\X 1 " + text + "@nend", none);
      if (got != text + "\nend") {
        ADD_FAILURE() << "byte " << b << " at " << at << ": " << got.value_or("(not admitted)");
        return;
      }
    }
  }
}

TEST(FilterDescription, EveryByteAtEveryPlaceOfA40ByteDescription) {
  // Descriptions of every length, and every byte at every place of a
  // 40-byte one, behind disk paths of many lengths, in a line held in a
  // block of exactly its size.
  for (std::size_t disk = 1; disk <= 40; disk += 3) {
    const std::string fields = "/x " + std::string(disk, 'D') + " 1 ";
    // Plain text of every length to the very end of the line.
    for (std::size_t n = 0; n <= 50; ++n) {
      const std::string text(n, 'p');
      const ExactCopy line(fields + text);
      ASSERT_EQ(filter(line.view(), none), text) << "behind a disk path of " << disk;
    }
    for (int b = 0; b < 256; ++b) {
      const char c = static_cast<char>(b);
      for (std::size_t at = 0; at < 40; ++at) {
        std::string text(40, 't');
        text[at] = c;
        // Whitespace in front of the description belongs to the fields
        // (a line feed too); "@" begins a code that runs to the line's end,
        // a line feed ends the description.
        std::string expected = text + "\nend";
        if (at == 0 && std::string_view(" \t\n\v\f\r").find(c) != std::string_view::npos)
          expected = text.substr(1) + "\nend";
        else if (c == '@' || c == '\n')
          expected = text.substr(0, at);
        const ExactCopy line(fields + text + "@nend");
        const Text got = filter(line.view(), none);
        if (got != expected) {
          ADD_FAILURE() << "byte " << b << " at " << at << " behind a disk path of " << disk
                        << ": [" << got.value_or("(not admitted)") << "]";
          return;
        }
      }
    }
  }
}

TEST(FilterDescription, KeptBufferNeverLeaksIntoTheNextLine) {
  // A reader keeps one string for the descriptions of all its lines: no
  // description shows what an earlier, longer one left there.
  const std::vector<std::pair<std::string, std::string>> lines = {
      {"/a A 1 first line@nwith a second part @rall\n", "first line\nwith a second part "},
      {"/b B 1 plain @rall\n", "plain "},
      {"/c C 1 x@ny\n", "x\ny"},
      {"/d D 1 @rall\n", ""},
      {"/e E 1 two @xcode pieces\n", "two pieces"},
      {"/f F 1 Tools\n", "Tools"},
  };
  std::string description;
  for (const auto& [line, expected] : lines) {
    SCOPED_TRACE(line);
    ASSERT_TRUE(filter_description(line, none, description));
    EXPECT_EQ(description, expected);
  }
  // A line kept out says so, with or without text built before its code.
  EXPECT_FALSE(filter_description("/g G 1 a@nb @rsysop more\n", none, description));
  EXPECT_FALSE(filter_description("/g G 1 a @rall @rsysop\n", none, description));
}

TEST(FilterDescription, LongDescriptionIsFilteredWhole) {
  // Far past the old 1000-byte line: codes at the very end still count.
  std::string body(100000, 'w');
  EXPECT_EQ(filter("/x C:\\X 1 " + body + "@nend @rall", none), body + "\nend ");
  EXPECT_EQ(filter("/x C:\\X 1 " + body + " @rsysop", none), none);
}

}  // namespace

// The command line parser: which words allow a run, and what they set.
#include "app/options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

/// The fields of RunOptions that the parser fills, with their defaults.
struct Fields {
  // The table names these fields with designated initializers, which C++ accepts only in
  // declaration order, so reordering fields here can stop rows from compiling.
  std::optional<std::string> list_file;
  std::optional<std::string> roadmap_file;
  std::optional<std::string> access_user;
  std::optional<std::string> start_path;
  bool check = false;
  bool option_i = false;
  bool ask = true;
  bool descriptions = false;
  bool ansi = false;
  // Compares every field, so a row also checks that the fields it leaves out kept their defaults.
  bool operator==(const Fields&) const = default;
};

// Quotes keep an empty value apart from an absent one: "-a" gives "" while no -a gives null. It
// has to stand before the Fields printer, because argument-dependent lookup for a std::optional of
// std::string searches only std, not this namespace.
std::ostream& operator<<(std::ostream& os, const std::optional<std::string>& s) {
  return s ? os << '"' << *s << '"' : os << "null";
}

// GoogleTest finds this operator through the namespace of Fields and prints both records with it
// when a comparison fails.
std::ostream& operator<<(std::ostream& os, const Fields& f) {
  return os << "{list " << f.list_file << ", roadmap " << f.roadmap_file << ", user "
            << f.access_user << ", start " << f.start_path << ", check " << f.check << ", i "
            << f.option_i << ", ask " << f.ask << ", descriptions " << f.descriptions << ", ansi "
            << f.ansi << "}";
}

Fields fields_of(const RunOptions& o) {
  // Filled by position, so the order must match the declaration of Fields; two swapped switches
  // would still compile, as all five are bool. `tree` is left out and checked separately by the
  // tests.
  return {o.list_file, o.roadmap_file, o.access_user,  o.start_path, o.check,
          o.option_i,  o.ask,          o.descriptions, o.ansi};
}

// Gives failures a readable word instead of the enumerator's number.
const char* result_name(ParseResult r) {
  switch (r) {
    case ParseResult::run: return "run";
    case ParseResult::short_usage: return "short usage";
    case ParseResult::full_usage: return "full usage";
  }
  return "?";
}

struct ParseCase {
  std::vector<std::string> args;  ///< the words behind the program's name
  ParseResult result;
  // std::nullopt skips the comparison, as most rows with a bad letter do. The "-cz" row does
  // compare: c is applied before z ends the parse, so check stays true, while the later "-rm" and
  // list file leave no trace.
  std::optional<Fields> fields;  ///< the whole record after parsing, where it matters
};

// Defined ahead of the table because its rows copy this string while they are initialized, and
// objects in one source file are initialized in order of definition.
const std::string list = "filedirg.000";

// Each row is parsed on its own. In "-DCrx" D and C set switches, then r takes "x" as the roadmap
// file. In "-ac" the value letter comes first, so c becomes the user name, check stays false and
// the result is full usage. To add a case, give the words without the program's name.
const std::vector<ParseCase> parse_cases = {
    // Nothing to run.
    {{}, ParseResult::short_usage, Fields{}},
    {{"?"}, ParseResult::full_usage, Fields{.list_file = "?"}},
    {{list}, ParseResult::full_usage, Fields{.list_file = list}},
    {{"-d", list}, ParseResult::full_usage, Fields{.list_file = list, .descriptions = true}},
    {{"-c"}, ParseResult::full_usage, Fields{.check = true}},
    {{"-rmap"}, ParseResult::full_usage, Fields{.roadmap_file = "map"}},
    {{"-a", list}, ParseResult::full_usage, Fields{.list_file = list, .access_user = ""}},
    {{"-f/pub", list}, ParseResult::full_usage, Fields{.list_file = list, .start_path = "/pub"}},
    // A lone "-" has no letters and is no list file.
    {{"-c", "-"}, ParseResult::full_usage, Fields{.check = true}},
    {{"-", "-c", list}, ParseResult::run, Fields{.list_file = list, .check = true}},

    // Switches, alone and grouped, in either case where both exist.
    {{"-c", list}, ParseResult::run, Fields{.list_file = list, .check = true}},
    {{"-cy", list}, ParseResult::run, Fields{.list_file = list, .check = true, .ask = false}},
    {{"-C", "-Y", list}, ParseResult::run, Fields{.list_file = list, .check = true, .ask = false}},
    {{"-ci", list}, ParseResult::run, Fields{.list_file = list, .check = true, .option_i = true}},
    {{"-I", "-c", list},
     ParseResult::run,
     Fields{.list_file = list, .check = true, .option_i = true}},
    {{"-DCrx", list},
     ParseResult::run,
     Fields{.list_file = list, .roadmap_file = "x", .check = true, .descriptions = true}},

    // A value letter takes the rest of its word, whatever it holds.
    {{"-dArmap.txt", list},
     ParseResult::run,
     Fields{.list_file = list, .roadmap_file = "map.txt", .descriptions = true, .ansi = true}},
    {{"-ra", list}, ParseResult::run, Fields{.list_file = list, .roadmap_file = "a"}},
    {{"-Rcon", list}, ParseResult::run, Fields{.list_file = list, .roadmap_file = "con"}},
    {{"-r-zq", list}, ParseResult::run, Fields{.list_file = list, .roadmap_file = "-zq"}},
    {{"-rmy map", list}, ParseResult::run, Fields{.list_file = list, .roadmap_file = "my map"}},
    {{"-cr", list}, ParseResult::run, Fields{.list_file = list, .roadmap_file = "", .check = true}},
    {{"-r", "map.txt", list}, ParseResult::run, Fields{.list_file = list, .roadmap_file = ""}},
    {{"-abob", "-rm", list},
     ParseResult::run,
     Fields{.list_file = list, .roadmap_file = "m", .access_user = "bob"}},
    {{"-a", "-rm", list},
     ParseResult::run,
     Fields{.list_file = list, .roadmap_file = "m", .access_user = ""}},
    {{"-F/pub/x", "-fy", "-rm", list},
     ParseResult::run,
     Fields{.list_file = list, .roadmap_file = "m", .start_path = "y"}},
    {{"-f", "-rm", list},
     ParseResult::run,
     Fields{.list_file = list, .roadmap_file = "m", .start_path = ""}},
    {{"-ac", list}, ParseResult::full_usage, Fields{.list_file = list, .access_user = "c"}},

    // Repeated values: the last one wins, for list files as well.
    {{"-rone", "-rtwo", "x"}, ParseResult::run, Fields{.list_file = "x", .roadmap_file = "two"}},
    {{"-aann", "-abob", "-rm", list},
     ParseResult::run,
     Fields{.list_file = list, .roadmap_file = "m", .access_user = "bob"}},
    {{"-rm", "one", "two"}, ParseResult::run, Fields{.list_file = "two", .roadmap_file = "m"}},
    {{"-rm", ""}, ParseResult::run, Fields{.list_file = "", .roadmap_file = "m"}},
    {{"-rm", list, ""}, ParseResult::run, Fields{.list_file = "", .roadmap_file = "m"}},

    // Options may follow the list file.
    {{list, "-c"}, ParseResult::run, Fields{.list_file = list, .check = true}},
    {{list, "-dA", "-rx"},
     ParseResult::run,
     Fields{.list_file = list, .roadmap_file = "x", .descriptions = true, .ansi = true}},

    // Bytes that are no letters end the parse at once: later words are never read.
    {{"-cB", list}, ParseResult::full_usage, std::nullopt},
    {{"-z", list}, ParseResult::full_usage, std::nullopt},
    {{"-c1", list}, ParseResult::full_usage, std::nullopt},
    {{"--", list}, ParseResult::full_usage, std::nullopt},
    {{"--help"}, ParseResult::full_usage, std::nullopt},
    {{"-c-", list}, ParseResult::full_usage, std::nullopt},
    {{"-Abob", "-rm", list}, ParseResult::full_usage, std::nullopt},  // A is no value letter
    {{"-\x80", list}, ParseResult::full_usage, std::nullopt},
    {{"-c\xff", list}, ParseResult::full_usage, std::nullopt},
    {{"-\xe1", list}, ParseResult::full_usage, std::nullopt},  // 'a' | 0x80
    {{"-c ", list}, ParseResult::full_usage, std::nullopt},
    {{"-rm", list, "-q"}, ParseResult::full_usage, std::nullopt},
    {{"-cz", "-rm", list}, ParseResult::full_usage, Fields{.check = true}},
};

TEST(ParseWords, TableOfCommandLines) {
  for (const ParseCase& c : parse_cases) {
    std::string shown;
    // Brackets show where each word ends, so the single word "-rmy map" and an empty word stay
    // visible in the trace.
    for (const std::string& a : c.args) shown += "[" + a + "] ";
    SCOPED_TRACE(shown);
    // Fills the place of word 0, which the parser skips; without it the first word of each row
    // would go unread.
    std::vector<std::string_view> words = {"tvk"};
    // The views point into the strings of parse_cases, which outlive the loop, so nothing is
    // copied here.
    words.insert(words.end(), c.args.begin(), c.args.end());
    // A fresh record per row keeps one row's options from leaking into the next.
    RunOptions opts;
    set_default_options(opts);
    ParseResult r = parse_words(words, opts);
    // Making one side a std::string compares the text; two plain char pointers would be compared
    // by address.
    EXPECT_EQ(result_name(r), std::string(result_name(c.result)));
    if (c.fields) {
      // EXPECT rather than ASSERT, so the remaining checks and rows still run after a mismatch.
      EXPECT_EQ(fields_of(opts), *c.fields);
    }
    // Fields has no `tree`, so this is where each row, failed parses included, shows that the
    // parser leaves it alone.
    EXPECT_EQ(opts.tree, nullptr);
  }
}

TEST(ParseWords, WordZeroIsNeverRead) {
  // The "-c" stands in the program's place. The other two words are enough for a run by
  // themselves, so the result alone would not reveal that word 0 had been read.
  const std::vector<std::string_view> words = {"-c", "-rm", list};
  RunOptions opts;
  set_default_options(opts);
  EXPECT_EQ(parse_words(words, opts), ParseResult::run);
  // This is the check that tells: reading word 0 would have set the switch.
  EXPECT_FALSE(opts.check);

  // A word 0 that would be a list file, alone, still means no arguments.
  const std::vector<std::string_view> alone = {list};
  // Relies on the member initializers of RunOptions, the same defaults that set_default_options
  // assigns.
  RunOptions none;
  EXPECT_EQ(parse_words(alone, none), ParseResult::short_usage);
  // Short usage comes from the word count alone, so the list file is checked too, to show that
  // word 0 was not stored.
  EXPECT_EQ(none.list_file, std::nullopt);

  // Not even a program name.
  RunOptions empty;
  // An empty span has size 0: the loop from index 1 does not run, and the test for at most one
  // word still gives short usage.
  EXPECT_EQ(parse_words({}, empty), ParseResult::short_usage);
}

TEST(SetDefaultOptions, ResetsEveryFieldAndReturnsTheSameRecord) {
  // Each field named here starts away from its default, `ask` included, whose default is true, so
  // a field missed by the reset would show up below.
  RunOptions opts{.list_file = "l",
                  .roadmap_file = "r",
                  .access_user = "a",
                  .start_path = "/f",
                  .check = true,
                  .option_i = true,
                  .ask = false,
                  .descriptions = true,
                  .ansi = true};
  // Compares addresses, which a returned copy would fail. This call also does the reset that the
  // next two checks look at, so it must stay first.
  EXPECT_EQ(&set_default_options(opts), &opts);
  EXPECT_EQ(fields_of(opts), Fields{});
  EXPECT_EQ(opts.tree, nullptr);
}

}  // namespace

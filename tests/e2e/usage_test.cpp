// The banner line and the usage texts, through every built program.
#include <gtest/gtest.h>

#include "harness.h"
#include "target.h"

namespace {

// Written with bare line feeds; stream_text() turns each into CR LF when the programs under test
// are Windows ones.
const std::string short_usage =
    "syntax: tvk -cyradfA <filedirg.000>\n"
    "        tvk ? for full help\n";

const std::string full_usage =
    "syntax: tvk <options> <filedirg.000>\n"
    "options:\n"
    "        -rcon   will make a roadmap to the screen (CON)\n"
    "          -aorin.vesk will list all dir's where orin.vesk has\n"
    "                read access in addition to non-limited and \"all\" dir's\n"
    "          -d    will enable descriptions for dir's\n"
    "          -A    will enable ANSI colors\n"
    "          -f/vessa will start listing from /vessa directory\n"
    "        -c      will check all filedir's for existence\n"
    "        -cy     will assume Yes on queries\n";

// Adds nothing to ProgramTest, but gives these tests a suite name of their own to instantiate.
class UsageTest : public ProgramTest {};

TEST_P(UsageTest, NoArgumentsGiveTheShortUsageAndExitOne) {
  RunResult r = run_program(GetParam().path, {});
  // The comparison is exact, so any extra or missing byte on standard output fails, the final line
  // end included.
  EXPECT_EQ(r.out, stream_text(std::string(GetParam().banner) + "\n" + short_usage));
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.exit_code, 1);
}

TEST_P(UsageTest, ArgumentsThatAllowNoRunGiveTheFullUsageAndExitTwo) {
  // Options without a list, a list without options, and "-d" with a list must all end in the full
  // usage. The last case passes a byte outside ASCII, which is negative where char is signed.
  const std::vector<std::vector<std::string>> cases = {
      {"?"},
      {"filedirg.000"},
      {"-d", "filedirg.000"},
      {"-c"},
      {"-cB", "filedirg.000"},
      {"-z", "filedirg.000"},
      {"--", "filedirg.000"},
      {"--help"},
      {"-a", "filedirg.000"},
      {"-c1", "filedirg.000"},
      {"-\xe4", "x"},
  };
  for (const auto& args : cases) {
    // Names the failing case by its first argument, since the EXPECT checks let the loop go on.
    SCOPED_TRACE(args[0]);
    RunResult r = run_program(GetParam().path, {.args = args});
    EXPECT_EQ(r.out, stream_text(std::string(GetParam().banner) + "\n" + full_usage));
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.exit_code, 2);
  }
}

// Runs both tests once for each entry of all_programs().
INSTANTIATE_TEST_SUITE_P(AllPrograms, UsageTest, ::testing::ValuesIn(all_programs()),
                         program_test_name);

}  // namespace

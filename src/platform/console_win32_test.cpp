// The Windows console's seam: text shown in the list's code page, and the
// colour processing switched on and off. wine's console under a test has
// no screen to look at, so the calls are tested as the console gets them.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "platform/console_win32.h"

namespace {

TEST(ConsoleWin32, TextIsShownInTheListsCodePage) {
  std::string held;
  // 0x81 and 0x9A: u and U with diaeresis in code page 437, not the
  // control characters U+0081 and U+009A that a Latin-1 reading makes.
  EXPECT_EQ(console_text(437,
                         "\x81"
                         "ber \x9a",
                         held),
            L"\u00fcber \u00dc");
  EXPECT_EQ(console_text(437, "\xc4\xcd\xbf", held), L"\u2500\u2550\u2510");  // line drawing
  EXPECT_EQ(held, "");
  // A UTF-8 list's letters; a sequence cut between two blocks shows whole.
  EXPECT_EQ(console_text(CP_UTF8, "M\xc3\xbcll", held), L"M\u00fcll");
  EXPECT_EQ(console_text(CP_UTF8, "M\xc3", held), L"M");
  EXPECT_EQ(held, "\xc3");
  EXPECT_EQ(console_text(CP_UTF8, "\xbcll \xe2\x94", held), L"\u00fcll ");
  EXPECT_EQ(console_text(CP_UTF8, "\x9c", held), L"\u251c");
  EXPECT_EQ(held, "");
}

/// A console whose mode the fake calls read and set.
struct FakeConsole {
  bool is_console = true;
  bool can_colour = true;
  DWORD mode = 0;
  std::vector<DWORD> set;  ///< every mode it was given
};
FakeConsole* fake = nullptr;

BOOL WINAPI fake_get(HANDLE, LPDWORD mode) {
  if (!fake->is_console) return FALSE;
  *mode = fake->mode;
  return TRUE;
}

BOOL WINAPI fake_set(HANDLE, DWORD mode) {
  fake->set.push_back(mode);
  if (!fake->can_colour && (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING)) return FALSE;
  fake->mode = mode;
  return TRUE;
}

TEST(ConsoleWin32, ColoursAreSwitchedOnOnlyWhereTheyAreOff) {
  const DWORD vt = ENABLE_VIRTUAL_TERMINAL_PROCESSING, processed = ENABLE_PROCESSED_OUTPUT;
  struct Case {
    const char* what;
    FakeConsole console;
    bool changed;  ///< a mode to put back is returned
    std::vector<DWORD> set;
  };
  const std::vector<Case> cases = {
      {"classic console",
       {.mode = processed | ENABLE_WRAP_AT_EOL_OUTPUT},
       true,
       {processed | ENABLE_WRAP_AT_EOL_OUTPUT | vt}},
      {"without processed output", {.mode = 0}, true, {processed | vt}},
      {"processing on already", {.mode = processed | vt}, false, {}},
      {"a console that cannot", {.can_colour = false, .mode = processed}, false, {processed | vt}},
      {"no console", {.is_console = false}, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeConsole console = c.console;
    fake = &console;
    const DWORD before = console.mode;
    std::optional<DWORD> saved = switch_on_colours(nullptr, {fake_get, fake_set});
    EXPECT_EQ(saved.has_value(), c.changed);
    if (saved) {
      EXPECT_EQ(*saved, before);  // what is put back is what was there
    }
    EXPECT_EQ(console.set, c.set);
    if (!saved) {
      EXPECT_EQ(console.mode, before);
    }
  }
  fake = nullptr;
}

}  // namespace

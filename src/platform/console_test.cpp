// What the screen is shown of a name's bytes.
#include "platform/console.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(ShownBytes, ControlBytesInCaretNotationAndEveryOtherByteAsItIs) {
  struct Case {
    std::string bytes, shown;
  };
  const std::vector<Case> cases = {
      {"C:\\BOARD/FILES", "C:\\BOARD/FILES"},
      {"\x1b[2J\x1b[H", "^[[2J^[[H"},  // a screen cleared, the cursor sent home
      {"a\ab\nc\rd\te", "a^Gb^Jc^Md^Ie"},
      {std::string("\0\x1f\x7f", 3), "^@^_^?"},
      {"^G \x80\x81\xff", "^G \x80\x81\xff"},  // a caret itself, and the code page's letters
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(shown_bytes(c.bytes), c.shown) << c.shown;
}

}  // namespace

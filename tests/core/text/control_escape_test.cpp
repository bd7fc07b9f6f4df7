#include "core/text/control_escape.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Kest::Core::Text {
namespace {

TEST(ControlEscapeTest, EveryControlCharacterShowsAndNothingElseChanges) {
  struct Case {
    std::string name;
    std::string shown;
  };
  const std::vector<Case> cases = {
      {"/home/u/plain.txt", "/home/u/plain.txt"},
      {"\a\b\t\n\v\f\r", R"(\a\b\t\n\v\f\r)"},
      {"x\x1b]0;title\x07y", R"(x\x1b]0;title\ay)"},
      {std::string("\0\x01\x1f\x7f", 4), R"(\x00\x01\x1f\x7f)"},
      // C1 characters; U+00A0 and letters beyond ASCII are not controls.
      {"a\u0085b\u009bc\u00a0\u00e9\u4e2d", "a\\u0085b\\u009bc\u00a0\u00e9\u4e2d"},
      // Bytes that are no UTF-8 (a raw 0x9b is CSI to an 8-bit terminal);
      // a real U+FFFD stays.
      {"a\x9b\xff\xc3z\uFFFD", "a\\x9b\\xff\\xc3z\uFFFD"},
      // Backslashes stay: every Windows path holds them.
      {R"(C:\dir\x1b)", R"(C:\dir\x1b)"},
  };
  for (const Case& c : cases) EXPECT_EQ(EscapeControls(c.name), c.shown) << c.shown;
}

}  // namespace
}  // namespace Kest::Core::Text

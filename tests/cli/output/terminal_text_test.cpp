#include "cli/output/terminal_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Kest::Cli::Output {
namespace {

TEST(TerminalTextTest, ATerminalIsShownControlsAndOnlyTheWritersLineEnds) {
  struct Case {
    std::string given;
    std::string line;  // TerminalText::Line on a terminal
    std::string text;  // TerminalText::Text on a terminal
  };
  const std::vector<Case> cases = {
      {"Added /x", "Added /x\n", "Added /x"},
      {"Added /a\x1b[2Jb", "Added /a\\x1b[2Jb\n", "Added /a\\x1b[2Jb"},
      // A line break inside a name cannot fake a line of its own with Line.
      {"Removed /a\nkest: fake\n", "Removed /a\\nkest: fake\\n\n", "Removed /a\nkest: fake\n"},
      {"Compacting...\rCompacted\n", "Compacting...\\rCompacted\\n\n",
       "Compacting...\\rCompacted\n"},
      {"\rCompacted \x07\n", "\\rCompacted \\a\\n\n", "\rCompacted \\a\n"},
      {"C1 \xc2\x9b and \xff", "C1 \\u009b and \\xff\n", "C1 \\u009b and \\xff"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.given);
    EXPECT_EQ(TerminalText::Line(c.given, true), c.line);
    EXPECT_EQ(TerminalText::Text(c.given, true), c.text);
    // Redirected, the bytes stay as they are.
    EXPECT_EQ(TerminalText::Line(c.given, false), c.given + "\n");
    EXPECT_EQ(TerminalText::Text(c.given, false), c.given);
  }
  EXPECT_EQ(TerminalText::Line("a\tb", true, "\r\n"), "a\\tb\r\n");
}

}  // namespace
}  // namespace Kest::Cli::Output

/*
 * Tests Program::VersionAction. ShownVersion cuts a stamped version at its first "+" and falls
 * back to "unknown" when nothing comes before it, and Invoke writes one line with that version and
 * the linked SQLite version, returning 0.
 */
#include "cli/program.h"

#include <gtest/gtest.h>

#include <regex>
#include <sstream>

namespace Kest::Cli {
namespace {

TEST(VersionAction, ShowsTheReleaseBeforeAnyPlus) {
  // "2.0.0-beta.1+abc+def" shows the cut is made at the first plus, not the last.
  const std::pair<std::string, std::string> cases[] = {
      {"0.1.0", "0.1.0"},
      {"0.1.0+1a2b3c4d5e6f", "0.1.0"},
      {"2.0.0-beta.1+abc+def", "2.0.0-beta.1"},
      {"", "unknown"},
      {"+abc", "unknown"},
  };
  for (const auto& [stamped, shown] : cases) {
    EXPECT_EQ(Program::VersionAction::ShownVersion(stamped), shown) << stamped;
  }
}

TEST(VersionAction, WritesOneLineWithTheLinkedSqlite) {
  std::ostringstream out;
  EXPECT_EQ(Program::VersionAction::Invoke(out), 0);
  // The pattern forbids a "+" in the version word, so build metadata can never reach this line.
  EXPECT_TRUE(std::regex_match(out.str(), std::regex(R"(kest [^+\s]+ \(SQLite 3\.\d+\.\d+\)\n)")))
      << out.str();
}

}  // namespace
}  // namespace Kest::Cli

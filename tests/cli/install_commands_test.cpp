/*
 * Tests InstallCommands::IsInside, which decides whether an optional path lies strictly below a
 * folder, and InstallCommands::Quote, which doubles apostrophes. Paths are built from the platform
 * separator and FullPath, so the same cases run on each platform.
 */
#include "cli/install_commands.h"

#include <gtest/gtest.h>

#include "windows/path_util.h"

namespace Kest::Cli {
namespace {

TEST(InstallCommands, IsInsideNeedsAPathBelowTheFolder) {
  const std::string sep(1, Windows::PathUtil::Separator);
  const std::string folder = Windows::PathUtil::FullPath(sep + "u" + sep + "Kest");
  struct Case {
    std::optional<std::string> path;
    bool inside;
  };
  // The folder itself, with or without a trailing separator, is not inside it. Neither is the
  // sibling "Kest2", so a plain string-prefix test would fail here. No path is never inside.
  const Case cases[] = {
      {folder + sep + "kest", true},
      {folder + sep + "backups" + sep + "1.0" + sep + "kest", true},
      {folder, false},
      {folder + sep, false},
      {folder + "2" + sep + "kest", false},
      {std::nullopt, false},
  };
  for (const auto& c : cases) {
    // Each case is checked against the folder with and without a trailing separator, and both must
    // agree.
    EXPECT_EQ(InstallCommands::IsInside(c.path, folder), c.inside) << c.path.value_or("<none>");
    EXPECT_EQ(InstallCommands::IsInside(c.path, folder + sep), c.inside)
        << c.path.value_or("<none>");
  }
  // Letter case counts only where names do.
  EXPECT_EQ(InstallCommands::IsInside(folder + sep + "kest",
                                      Windows::PathUtil::FullPath(sep + "U" + sep + "KEST")),
            !Windows::PathUtil::CaseSensitiveNames);
}

TEST(InstallCommands, QuoteDoublesApostrophes) {
  EXPECT_EQ(InstallCommands::Quote("C:\\Users\\o'brien\\AppData\\Local\\Programs\\Kest"),
            "C:\\Users\\o''brien\\AppData\\Local\\Programs\\Kest");
  // Each apostrophe is doubled independently: two become four.
  EXPECT_EQ(InstallCommands::Quote("''"), "''''");
  EXPECT_EQ(InstallCommands::Quote("plain"), "plain");
}

}  // namespace
}  // namespace Kest::Cli

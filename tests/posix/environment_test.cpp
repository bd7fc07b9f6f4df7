/*
 * Checks how POSIX folders come from HOME and the XDG variables. An absolute XDG_DATA_HOME is used
 * as given. An empty or relative one falls back to ~/.local/share. XDG_CONFIG_HOME is handled the
 * same way for config.
 */
#include "windows/environment.h"

#include <gtest/gtest.h>

#include "core/storage/index_location.h"
#include "posix/user_folders.h"
#include "support/platform.h"

namespace Kest::Windows {
namespace {

using Testing::ScopedEnvironment;

TEST(EnvironmentPosixTest, IndexFolderFollowsTheDataHome) {
  ScopedEnvironment home("HOME", "/home/someone");
  // Unset, so DefaultPath is checked with no KEST_INDEX in the environment.
  ScopedEnvironment no_index("KEST_INDEX", std::nullopt);
  {
    ScopedEnvironment data("XDG_DATA_HOME", "/data/home/");
    // The trailing slash is kept as given, and the index path joins onto it with no doubled
    // separator.
    EXPECT_EQ(Environment::LocalAppData(), "/data/home/");
    EXPECT_EQ(Core::Storage::IndexLocation::DefaultPath(), "/data/home/kest/index.db");
  }
  for (const char* ignored : {"", "relative/data"}) {
    ScopedEnvironment data("XDG_DATA_HOME", ignored);
    EXPECT_EQ(Environment::IndexFolder(), "/home/someone/.local/share/kest") << ignored;
  }
  ScopedEnvironment data("XDG_DATA_HOME", std::nullopt);
  EXPECT_EQ(Core::Storage::IndexLocation::DefaultPath(),
            "/home/someone/.local/share/kest/index.db");
}

TEST(EnvironmentPosixTest, InstallFolderIsApartFromTheIndexAndConfigFollowsItsHome) {
  ScopedEnvironment home("HOME", "/home/someone");
  ScopedEnvironment data("XDG_DATA_HOME", "/data/home");
  // The install folder lies under ~/.local/lib and ignores XDG_DATA_HOME, keeping it apart from
  // the index.
  EXPECT_EQ(Environment::InstallFolder(), "/home/someone/.local/lib/kest");
  EXPECT_STREQ(Environment::ProgramFileName, "kest");
  EXPECT_EQ(Environment::SystemFolder(), std::nullopt);
  for (auto [config, folder] : {std::pair{"/etc/me", "/etc/me"},
                                {"", "/home/someone/.config"},
                                {"relative", "/home/someone/.config"}}) {
    ScopedEnvironment variable("XDG_CONFIG_HOME", config);
    EXPECT_EQ(ConfigHome(), folder) << config;
  }
}

}  // namespace
}  // namespace Kest::Windows

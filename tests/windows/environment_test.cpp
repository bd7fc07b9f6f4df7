/*
 * Checks that the environment helpers give the expected locations: the default index path, the
 * install folder and the system folder.
 */
#include "windows/environment.h"

#include <gtest/gtest.h>

#include "core/storage/index_location.h"
#include "support/platform.h"
#include "windows/file_system.h"

namespace Kest::Windows {
namespace {

TEST(EnvironmentWindowsTest, DefaultIndexIsInLocalAppDataKest) {
  // Removing KEST_INDEX for this test makes DefaultPath fall back to the default; the old value
  // returns afterwards.
  Testing::ScopedEnvironment no_index("KEST_INDEX", std::nullopt);
  std::string local = Environment::LocalAppData();
  EXPECT_FALSE(local.empty());
  EXPECT_EQ(Core::Storage::IndexLocation::DefaultPath(), local + "\\Kest\\index.db");
}

TEST(EnvironmentWindowsTest, InstallFolderAndSystemFolder) {
  EXPECT_EQ(Environment::InstallFolder(), Environment::LocalAppData() + "\\Programs\\Kest");
  EXPECT_STREQ(Environment::ProgramFileName, "kest.exe");
  std::optional<std::string> system = Environment::SystemFolder();
  ASSERT_TRUE(system);
  // Finding schtasks.exe in the folder confirms that it is the system folder.
  EXPECT_TRUE(FileSystem::IsFile(*system + "\\schtasks.exe")) << *system;
}

}  // namespace
}  // namespace Kest::Windows

#include "windows/file_id_resolver.h"

#include <gtest/gtest.h>

#include <string>

#include "support/temp_folder.h"
#include "windows/system_error.h"

namespace Kest::Windows {
namespace {

TEST(FileIdResolverTest, StripPrefixGivesThePlainForm) {
  struct Case {
    const char* name;
    const char* stripped;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"\\\\?\\C:\\a\\b", "C:\\a\\b"},
           {"\\\\?\\UNC\\server\\share\\f", "\\\\server\\share\\f"},
           {"\\\\?\\UNC\\", "\\\\"},
           {"\\\\?\\", ""},
           {"\\\\?\\unc\\server\\f", "unc\\server\\f"},  // exact comparison: no UNC form
           {"\\\\.\\C:", "\\\\.\\C:"},
           {"\\\\?", "\\\\?"},
           {"C:\\a", "C:\\a"},
           {"", ""},
       }) {
    EXPECT_EQ(FileIdResolver::StripPrefix(c.name), c.stripped) << c.name;
  }
}

TEST(FileIdResolverTest, AMissingRootIsASystemErrorNamingIt) {
  Testing::TempFolder temp;
  std::string missing = temp / "missing";
  try {
    FileIdResolver resolver(missing);
    ADD_FAILURE();
  } catch (const SystemError& error) {
    EXPECT_TRUE(error.IsNotFound()) << error.Code();
    EXPECT_EQ(std::string(error.what()), "cannot open " + missing);
  }
}

}  // namespace
}  // namespace Kest::Windows

#include "windows/file_id_resolver.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace Kest::Windows

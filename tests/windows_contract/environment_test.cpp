/*
 * Checks that Environment::Variable gives nullopt for an unset name, the exact UTF-8 bytes of a
 * non-ASCII value while it is set, and nullopt again once the scoped setting ends, so no value is
 * cached.
 */
#include "windows/environment.h"

#include <gtest/gtest.h>

#include "support/platform.h"

namespace Kest::Windows {
namespace {

TEST(EnvironmentTest, VariableIsReadAfreshAsUtf8) {
  EXPECT_EQ(Environment::Variable("KEST_SURELY_UNSET_VARIABLE"), std::nullopt);
  {
    Testing::ScopedEnvironment set("KEST_TEST_VALUE", "caf\xC3\xA9");
    EXPECT_EQ(Environment::Variable("KEST_TEST_VALUE"), "caf\xC3\xA9");
  }
  EXPECT_EQ(Environment::Variable("KEST_TEST_VALUE"), std::nullopt);
}

}  // namespace
}  // namespace Kest::Windows

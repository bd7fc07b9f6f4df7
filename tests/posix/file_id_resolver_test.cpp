#include "windows/file_id_resolver.h"

#include <gtest/gtest.h>

#include "support/temp_folder.h"
#include "windows/file_identity.h"
#include "windows/system_error.h"

namespace Kest::Windows {
namespace {

TEST(FileIdResolverPosixTest, NoItemIsFoundByIdentifier) {
  Testing::TempFolder temp;
  std::string path = temp / "a.txt";
  Testing::WriteBytes(path, "x");
  FileIdResolver resolver(temp.Path());
  EXPECT_EQ(resolver.TryGetPath(FileIdentity::OfPath(path)), std::nullopt);
  resolver.Dispose();
  resolver.Dispose();
}

TEST(FileIdResolverPosixTest, AMissingRootIsASystemErrorNamingIt) {
  Testing::TempFolder temp;
  std::string missing = temp / "missing";
  try {
    FileIdResolver resolver(missing);
    ADD_FAILURE();
  } catch (const SystemError& error) {
    EXPECT_EQ(std::string(error.what()), "cannot open " + missing);
    EXPECT_NE(error.Code(), 0);
  }
}

}  // namespace
}  // namespace Kest::Windows

/*
 * On POSIX the resolver finds nothing by identity: TryGetPath gives nullopt even for a file that
 * exists, and Dispose may be called twice.
 */
#include "windows/file_id_resolver.h"

#include <gtest/gtest.h>

#include "support/temp_folder.h"
#include "windows/file_identity.h"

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

}  // namespace
}  // namespace Kest::Windows

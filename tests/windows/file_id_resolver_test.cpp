/*
 * Tests that FileIdResolver maps file ids to the item's current path: after a move, after a
 * delete, after Dispose, and for a name longer than the resolver's stack buffer. SetUp skips every
 * test when OpenFileById cannot open an extended file id on the volume holding the temporary
 * folder. Paths are compared in their long-name form, because that is how the system reports them.
 */
#include "windows/file_id_resolver.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <vector>

#include "support/temp_folder.h"
#include "windows/file_identity.h"
#include "windows/interop/unique_handle.h"
#include "windows/interop/wide.h"
#include "windows/path_util.h"
#include "windows/volume_info.h"

namespace Kest::Windows {
namespace {

using Testing::TempFolder;

// The folder's path as the system names it: long names, the drive-letter
// form. The temporary folder may be given with short (8.3) names.
std::string FinalName(const std::string& path) {
  std::wstring wide = Interop::ToWide(path);
  // With no buffer, the call returns the needed length including the terminator. The second call
  // returns the length without it, and resize trims the extra null.
  DWORD length = GetLongPathNameW(wide.c_str(), nullptr, 0);
  std::wstring full(length, L'\0');
  length = GetLongPathNameW(wide.c_str(), full.data(), length);
  full.resize(length);
  return Interop::ToUtf8(full);
}

// Why OpenFileById cannot find the item at path on this system, or none when it can.
std::optional<std::string> OpenByIdUnsupported(const std::string& root, const std::string& path) {
  // Access 0 opens only a handle on the volume root, used as the hint for OpenFileById. The flag
  // is needed to open a folder.
  Interop::UniqueHandle hint(CreateFileW(Interop::ToWide(root).c_str(), 0, 7, nullptr,
                                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  FILE_ID_DESCRIPTOR descriptor{};
  descriptor.dwSize = sizeof descriptor;
  descriptor.Type = ExtendedFileIdType;
  // The item's own identity is copied into the descriptor, so success shows that this system
  // resolves extended ids.
  auto bytes = FileIdentity::OfPath(path).ToBytes();
  std::memcpy(descriptor.ExtendedFileId.Identifier, bytes.data(), bytes.size());
  Interop::UniqueHandle item(
      OpenFileById(hint.Get(), &descriptor, 0, 7, nullptr, FILE_FLAG_BACKUP_SEMANTICS));
  if (item.Valid()) return std::nullopt;
  return "OpenFileById with an extended file id fails here (error " +
         std::to_string(GetLastError()) + ")";
}

// Why the system cannot name the item at path, or none when it can. Wine
// reads object names into a buffer of MAX_PATH characters.
std::optional<std::string> LongNamesUnsupported(const std::string& path) {
  // The extended-length form lets CreateFileW open paths longer than MAX_PATH.
  Interop::UniqueHandle item(CreateFileW(Interop::ToWide(PathUtil::ToExtendedLength(path)).c_str(),
                                         0, 7, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS,
                                         nullptr));
  std::vector<wchar_t> name(4096);
  // A zero return means the name could not be given, at a buffer of 4096 characters.
  if (GetFinalPathNameByHandleW(item.Get(), name.data(), 4096, 0) != 0) return std::nullopt;
  return "GetFinalPathNameByHandleW cannot give a name of " + std::to_string(path.size()) +
         " characters here (error " + std::to_string(GetLastError()) + ")";
}

class FileIdResolverWindowsTest : public testing::Test {
 protected:
  void SetUp() override {
    // The resolver works per volume, so root_ is the mount point of the volume holding the
    // temporary folder.
    root_ = VolumeInfo::ForPath(temp_.Path()).MountPoint;
    std::string probe = temp_ / "probe";
    Testing::WriteBytes(probe, "x");
    // A skip in SetUp also skips the test body.
    if (auto reason = OpenByIdUnsupported(root_, probe)) GTEST_SKIP() << *reason;
  }

  TempFolder temp_;
  std::string root_;
};

TEST_F(FileIdResolverWindowsTest, AnIdGivesTheCurrentPathOfItsItem) {
  // The long form is used so that the expected paths match what the resolver reports.
  std::string folder = FinalName(temp_.Path());
  std::string path = PathUtil::Join(folder, "a.txt");
  Testing::WriteBytes(path, "x");
  FileId id = FileIdentity::OfPath(path);
  FileId folder_id = FileIdentity::OfPath(folder);

  FileIdResolver resolver(root_);
  EXPECT_EQ(resolver.TryGetPath(id), path);
  EXPECT_EQ(resolver.TryGetPath(folder_id), folder);

  std::string moved = PathUtil::Join(folder, "b.txt");
  ASSERT_TRUE(MoveFileW(Interop::ToWide(path).c_str(), Interop::ToWide(moved).c_str()));
  // The id stays with the item, so after the rename the same id gives the new path.
  EXPECT_EQ(resolver.TryGetPath(id), moved);

  ASSERT_TRUE(DeleteFileW(Interop::ToWide(moved).c_str()));
  EXPECT_EQ(resolver.TryGetPath(id), std::nullopt);

  // After Dispose, lookups give nothing, and calling Dispose a second time must do no harm.
  resolver.Dispose();
  EXPECT_EQ(resolver.TryGetPath(folder_id), std::nullopt);
  resolver.Dispose();
}

// Removes, deepest first, the items it was given; the temporary folder's
// own clean-up cannot reach paths this long.
struct LongPathCleanup {
  std::vector<std::string> files, folders;
  // Files go first, then folders in reverse order of creation, because RemoveDirectoryW removes
  // only empty folders.
  ~LongPathCleanup() {
    for (auto& f : files) DeleteFileW(Interop::ToWide(PathUtil::ToExtendedLength(f)).c_str());
    for (auto it = folders.rbegin(); it != folders.rend(); ++it) {
      RemoveDirectoryW(Interop::ToWide(PathUtil::ToExtendedLength(*it)).c_str());
    }
  }
};

TEST_F(FileIdResolverWindowsTest, ANameLongerThanTheStackBufferComesWhole) {
  // Nested folders of 100 characters each take the path past 600 characters.
  LongPathCleanup cleanup;
  std::string path = FinalName(temp_.Path());
  while (path.size() < 600) {
    // Each step adds 101 characters, a separator plus 100 'd's. From a 40-character start that
    // gives 141, 242, 343, 444, 545 and 646, so six folders are made.
    path = PathUtil::Join(path, std::string(100, 'd'));
    ASSERT_TRUE(
        CreateDirectoryW(Interop::ToWide(PathUtil::ToExtendedLength(path)).c_str(), nullptr))
        << GetLastError();
    cleanup.folders.push_back(path);
  }
  path = PathUtil::Join(path, "file.txt");
  HANDLE file = CreateFileW(Interop::ToWide(PathUtil::ToExtendedLength(path)).c_str(),
                            GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE) << GetLastError();
  CloseHandle(file);
  cleanup.files.push_back(path);

  FileIdResolver resolver(root_);
  if (auto reason = LongNamesUnsupported(path)) {
    // Where the system cannot name the file, the resolver must return nothing rather than a
    // cut-off path, and only then is the test skipped.
    EXPECT_EQ(resolver.TryGetPath(FileIdentity::OfPath(path)), std::nullopt);
    GTEST_SKIP() << *reason;
  }
  EXPECT_EQ(resolver.TryGetPath(FileIdentity::OfPath(path)), path);
}

}  // namespace
}  // namespace Kest::Windows

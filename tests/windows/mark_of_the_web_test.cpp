/*
 * Tests that MarkOfTheWeb::Remove deletes a file's Zone.Identifier alternate data stream, returns
 * true only on the first call, and leaves the main content untouched. Entries counts the entries
 * in a folder, which tells whether the file system really kept the stream as a stream or wrote it
 * as a file of its own.
 */
#include "windows/mark_of_the_web.h"

#include <gtest/gtest.h>
#include <windows.h>

#include "support/temp_folder.h"
#include "windows/interop/wide.h"

namespace Kest::Windows {
namespace {

// How many files and folders the folder holds.
int Entries(const std::string& folder) {
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW(Interop::ToWide(folder + "\\*").c_str(), &found);
  int count = 0;
  // A folder that cannot be listed counts as empty.
  if (search == INVALID_HANDLE_VALUE) return count;
  do {
    std::wstring name = found.cFileName;
    // The self and parent entries that the search reports are not counted.
    if (name != L"." && name != L"..") ++count;
  } while (FindNextFileW(search, &found));
  FindClose(search);
  return count;
}

TEST(MarkOfTheWebWindowsTest, RemovesTheMarkAndKeepsTheContent) {
  Testing::TempFolder temp;
  std::string path = temp / "kest.exe";
  Testing::WriteBytes(path, "program");

  // The name:stream form of the path writes an alternate data stream, and CREATE_NEW makes the
  // call fail if the stream already exists.
  HANDLE stream = CreateFileW(Interop::ToWide(path + ":Zone.Identifier").c_str(), GENERIC_WRITE, 0,
                              nullptr, CREATE_NEW, 0, nullptr);
  if (stream == INVALID_HANDLE_VALUE) {
    GTEST_SKIP() << "this file system keeps no alternate data streams (error " << GetLastError()
                 << ")";
  }
  DWORD written = 0;
  // 26 is the byte length of the literal without its terminating zero: 14 + 2 + 8 + 2.
  WriteFile(stream, "[ZoneTransfer]\r\nZoneId=3\r\n", 26, &written, nullptr);
  CloseHandle(stream);
  // On a file system with streams the folder holds kest.exe alone. A second entry means the colon
  // name was written as a separate file.
  if (Entries(temp.Path()) != 1) {
    GTEST_SKIP() << "this file system keeps the stream as a file of its own";
  }

  EXPECT_TRUE(MarkOfTheWeb::Remove(path));
  EXPECT_FALSE(MarkOfTheWeb::Remove(path));
  // 7 is the length of "program", so the main stream survived the removal.
  EXPECT_EQ(Testing::ReadBytes(path).size(), 7u);
}

}  // namespace
}  // namespace Kest::Windows

/*
 * Writes text through the console writer to a real console and reads the characters back from the
 * screen buffer. The test is skipped when the process has no console.
 */
#include "windows/console_writer.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "base/errors.h"
#include "support/standard_output.h"
#include "windows/interop/unique_handle.h"
#include "windows/system_error.h"

namespace Kest::Windows {
namespace {

using Testing::StdoutReplaced;

TEST(ConsoleWriterWindowsTest, TextReachesTheConsoleAsUtf16) {
  Interop::UniqueHandle console(CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                                            FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                            OPEN_EXISTING, 0, nullptr));
  if (!console.Valid()) {
    GTEST_SKIP() << "this process has no console (error " << GetLastError() << ")";
  }
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!GetConsoleScreenBufferInfo(console.Get(), &info)) {
    GTEST_SKIP() << "the console gives no screen buffer (error " << GetLastError() << ")";
  }
  // Making the console the process's standard output is what lets TryOpenStdout find a console.
  StdoutReplaced replaced(console.Get());
  auto writer = ConsoleWriter::TryOpenStdout();
  ASSERT_NE(writer, nullptr);
  EXPECT_EQ(writer->NewLine(), "\r\n");

  // Written at the start of a fresh line, then read back from the screen.
  writer->Write("\r\n");
  // The flush must happen before the cursor is read, or the start position would come before the
  // line break.
  writer->Flush();
  GetConsoleScreenBufferInfo(console.Get(), &info);
  COORD start = info.dwCursorPosition;
  // Ten UTF-8 bytes, two for é and three for €, become seven UTF-16 cells.
  writer->Write("h\xC3\xA9llo \xE2\x82\xAC");
  // Dispose comes before reading back, so the text is already written.
  writer->Dispose();
  wchar_t shown[7] = {};
  DWORD read = 0;
  ASSERT_TRUE(ReadConsoleOutputCharacterW(console.Get(), shown, 7, start, &read));
  // Building the string from the count actually read makes a short read fail the comparison.
  EXPECT_EQ(std::wstring(shown, read), L"h\u00e9llo \u20ac");
}

}  // namespace
}  // namespace Kest::Windows

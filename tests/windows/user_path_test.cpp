/*
 * Tests UserPath against the real Path value under HKEY_CURRENT_USER\Environment, which the
 * fixture saves when it is built and writes back in TearDown. ReadRaw and WriteRaw move the value
 * together with its registry type, so a test can set exact text and then check both the text and
 * the type. The cases cover how entries compare (blanks, a trailing separator, case and
 * environment references), that a list needing no change is not rewritten, that a change keeps the
 * value's kind, and that a folder containing the separator is refused.
 */
#include "windows/user_path.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <optional>

#include "base/errors.h"
#include "support/platform.h"
#include "windows/interop/wide.h"

namespace Kest::Windows {
namespace {

using Interop::ToUtf8;
using Interop::ToWide;

struct RawValue {
  DWORD Type = 0;
  std::wstring Text;
};

// The value as the registry holds it, none when absent.
std::optional<RawValue> ReadRaw() {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, L"Environment", 0, KEY_READ, &key) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  RawValue value;
  // The buffer holds 32768 wide characters. A longer value makes the query fail, and it is then
  // read as absent.
  wchar_t buffer[32768];
  DWORD size = sizeof buffer;
  LSTATUS status =
      RegQueryValueExW(key, L"Path", nullptr, &value.Type, reinterpret_cast<BYTE*>(buffer), &size);
  RegCloseKey(key);
  if (status != ERROR_SUCCESS) return std::nullopt;
  // size is in bytes, so dividing by the width of wchar_t gives characters. Terminating zeros
  // stored with the text are trimmed next.
  value.Text.assign(buffer, size / sizeof(wchar_t));
  while (!value.Text.empty() && value.Text.back() == L'\0') value.Text.pop_back();
  return value;
}

void WriteRaw(const std::optional<RawValue>& value) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"Environment", 0, nullptr, 0, KEY_WRITE, nullptr,
                            &key, nullptr),
            ERROR_SUCCESS);
  if (value) {
    RegSetValueExW(key, L"Path", 0, value->Type, reinterpret_cast<const BYTE*>(value->Text.c_str()),
                   static_cast<DWORD>((value->Text.size() + 1) * sizeof(wchar_t)));
  } else {
    // A nullopt saved value means there was no Path before the test, so restoring it deletes the
    // value.
    RegDeleteValueW(key, L"Path");
  }
  RegCloseKey(key);
}

// Each test works on the prefix's own user PATH and puts it back afterwards.
class UserPathRegistryTest : public ::testing::Test {
 protected:
  void TearDown() override { WriteRaw(saved_); }
  void Set(DWORD type, const std::string& text) { WriteRaw(RawValue{type, ToWide(text)}); }
  // An absent value reads as the marker text, so a comparison shows the difference.
  std::string Text() { return ReadRaw() ? ToUtf8(ReadRaw()->Text) : "<absent>"; }

  // Read when the fixture is built, before any test body writes to the registry.
  std::optional<RawValue> saved_ = ReadRaw();
  const std::string folder_ = "C:\\Users\\u\\AppData\\Local\\Programs\\Kest";
};

TEST_F(UserPathRegistryTest, EntriesCompareWithoutBlanksTrailingSeparatorOrCase) {
  // The second entry has a leading space, upper case, and a trailing backslash and space, yet it
  // matches folder_.
  Set(REG_EXPAND_SZ, "C:\\Tools; C:\\USERS\\u\\AppData\\Local\\Programs\\Kest\\ ;;D:\\bin");
  UserPath path = UserPath::ForCurrentUser();
  EXPECT_TRUE(path.Contains(folder_));
  // Add finds the folder already present and returns false without touching the stored text.
  EXPECT_FALSE(path.Add(folder_));
  EXPECT_EQ(Text(), "C:\\Tools; C:\\USERS\\u\\AppData\\Local\\Programs\\Kest\\ ;;D:\\bin");
}

TEST_F(UserPathRegistryTest, ReferencesAreExpandedToCompareAndKeptWhenWritten) {
  // LOCALAPPDATA is set so that both %LOCALAPPDATA% entries expand to exactly folder_.
  Testing::ScopedEnvironment local("LOCALAPPDATA", "C:\\Users\\u\\AppData\\Local");
  Set(REG_EXPAND_SZ,
      "%LOCALAPPDATA%\\Programs\\Kest;%USERPROFILE%\\bin; ;x;%LOCALAPPDATA%\\Programs\\Kest");
  UserPath path = UserPath::ForCurrentUser();
  // Both expanded matches are removed, along with the blank entries, while %USERPROFILE%\bin keeps
  // its unexpanded form.
  EXPECT_TRUE(path.Remove(folder_));
  EXPECT_EQ(ReadRaw()->Type, static_cast<DWORD>(REG_EXPAND_SZ));
  EXPECT_EQ(Text(), "%USERPROFILE%\\bin;x");
  // Not there: nothing is written, blanks and empty entries stay.
  Set(REG_EXPAND_SZ, "a; ;b");
  EXPECT_FALSE(path.Remove(folder_));
  EXPECT_EQ(Text(), "a; ;b");
  // A real change rewrites the whole list, so "a; ;b" loses its blank entry and gains folder_ at
  // the end.
  EXPECT_TRUE(path.Add(folder_));
  EXPECT_EQ(Text(), "a;b;" + folder_);
}

TEST_F(UserPathRegistryTest, TheKindIsKeptAndAnAbsentValueIsCreatedExpandable) {
  // A REG_SZ value is still REG_SZ after the change.
  Set(REG_SZ, "D:\\bin");
  UserPath path = UserPath::ForCurrentUser();
  EXPECT_TRUE(path.Add(folder_));
  EXPECT_EQ(ReadRaw()->Type, static_cast<DWORD>(REG_SZ));
  EXPECT_EQ(Text(), "D:\\bin;" + folder_);

  // The object made earlier now reports false, so it reads the registry again on each call rather
  // than keeping the value it wrote.
  WriteRaw(std::nullopt);
  EXPECT_FALSE(path.Contains(folder_));
  EXPECT_TRUE(path.Add(folder_));
  // A Path created where none existed is REG_EXPAND_SZ.
  EXPECT_EQ(ReadRaw()->Type, static_cast<DWORD>(REG_EXPAND_SZ));
  EXPECT_EQ(Text(), folder_);
  UserPath::BroadcastChange();  // returns whatever the windows answer
}

// The separator between PATH's entries cannot be part of one.
TEST_F(UserPathRegistryTest, AFolderThatHoldsTheSeparatorIsRefused) {
  Set(REG_EXPAND_SZ, "D:\\bin");
  // CanHold rejects the semicolon, and Add throws for it, leaving the stored text as it was.
  EXPECT_FALSE(UserPath::CanHold("C:\\Users\\a;b\\Kest"));
  EXPECT_TRUE(UserPath::CanHold(folder_));
  EXPECT_THROW(UserPath::ForCurrentUser().Add("C:\\Users\\a;b\\Kest"), Core::InvalidOperationError);
  EXPECT_EQ(Text(), "D:\\bin");
}

}  // namespace
}  // namespace Kest::Windows

#pragma once
// The process environment and the user's folders the program keeps data in.

#include <optional>
#include <string>

namespace Kest::Windows {

class Environment {
 public:
  // The variable's value, none when it is not set.
  static std::optional<std::string> Variable(const std::string& name);

  // The user's local application-data folder. Windows: the known folder
  // LocalAppData. POSIX: $XDG_DATA_HOME when absolute, else ~/.local/share.
  static std::string LocalAppData();
  // The folder of the default index and the update log: LocalAppData\Kest
  // on Windows, <data home>/kest on POSIX.
  static std::string IndexFolder();
  // The folder the installed program lives in: LocalAppData\Programs\Kest
  // on Windows; ~/.local/lib/kest on POSIX, apart from the index folder.
  static std::string InstallFolder();
  // How help texts name the install folder and the index folder.
  static const char* const InstallFolderText;
  static const char* const IndexFolderText;
  // The program's file name: "kest.exe" on Windows, "kest" on POSIX.
  static const char* const ProgramFileName;
  // The Windows system folder (GetSystemDirectoryW); none on POSIX.
  static std::optional<std::string> SystemFolder();
};

}  // namespace Kest::Windows

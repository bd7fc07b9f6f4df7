#pragma once
// The commands "install" and "uninstall".
//
// install copies the running program into the per-user install folder
// (ProgramInstaller: backup of the version it replaces, staged copy,
// restore on failure), pausing the scheduled update meanwhile, clears the
// downloaded-file mark of the installed files and puts the folder on the
// user's PATH. uninstall deletes the scheduled task, takes the folder off
// the PATH, deletes the install folder with its backups and, when asked,
// the index. Both write to standard error only; neither needs admin rights.

#include <optional>
#include <string>
#include <string_view>

#include "cli/command.h"

namespace Kest::Cli {

class InstallCommands {
 public:
  InstallCommands() = delete;

  static Command CreateInstall();
  static Command CreateUninstall();

  // The install folder: LocalAppData\Programs\Kest on Windows,
  // ~/.local/lib/kest on POSIX; computed at each use.
  static std::string InstallDirectory();

  static int Install();
  // delete_index: also delete the index, bounded to the files kest made
  // when KEST_INDEX puts it into a folder of the user's own.
  static int Uninstall(bool delete_index);

  // Whether the path lies inside the folder (the folder itself does not).
  static bool IsInside(const std::optional<std::string>& path, const std::string& folder);
  // The text with every "'" doubled, as a PowerShell single-quoted string needs.
  static std::string Quote(std::string_view text);
};

}  // namespace Kest::Cli

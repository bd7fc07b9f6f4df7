#pragma once
// What an install did: the result of ProgramInstaller::Install.

#include <optional>
#include <string>
#include <vector>

namespace Kest::Core::Install {

struct InstallOutcome {
  // False when the install was skipped: the same version is installed, or
  // the source is the install folder.
  bool Installed = false;
  std::string Version;
  // None on a first install.
  std::optional<std::string> PreviousVersion;
  // The backup this install made; none when it made none.
  std::optional<std::string> BackupDirectory;
  // Full paths in the install folder of the program's files found in the
  // source folder, in the order of ProgramInstaller::Entries.
  std::vector<std::string> Files;

  bool operator==(const InstallOutcome&) const = default;
  // "InstallOutcome { Installed = true, Version = ..., ... }"
  std::string ToString() const;
};

}  // namespace Kest::Core::Install

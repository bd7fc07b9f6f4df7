#pragma once
// Installs the program for the current user: copies its files from a source
// folder (the running program's) into the install folder and, when an
// earlier version is installed there, replaces it safely. It waits until no
// running copy holds the installed program, backs the installed version up
// into backups/<version>, prepares the new files in ".staging", removes the
// installed entries and moves the new files in with retries; when that
// fails it puts the backup back.
//
// The install folder:
//   <program>, README.txt, CHANGES.txt, LICENSE.txt, THIRD-PARTY-NOTICES.txt
//   backups/<version>           one per replaced version, never deleted here
//   backups/<version>.partial   a backup being built
//   .staging/                   the new files of an install in progress
//   .startup-files              where the folder was put on PATH (UserPath),
//                               kept as it is by every install
// An install killed midway leaves ".staging" or a ".partial" folder; the
// next install deletes them before use and never counts them as installed.
//
// Expected failures raise InstallException; a missing source program raises
// Core::NotFoundError; other file-system failures of the unguarded steps
// (creating the install folder, clearing ".staging" or ".partial") raise
// the SystemError itself. Everything runs on the caller's thread.

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/install/install_exception.h"
#include "core/install/install_outcome.h"

namespace Kest::Core::Install {

class ProgramInstaller {
 public:
  using VersionReaderFunction = std::function<std::optional<std::string>(const std::string&)>;
  using ClockFunction = std::function<std::chrono::local_seconds()>;

  struct Settings {
    // How versions are read; the install command gives ReadFileVersion.
    VersionReaderFunction VersionReader;
    // Names the version of an executable that carries none; none: the system clock.
    ClockFunction Clock;
    // Full path of the install folder.
    std::string InstallDirectory;
    // Run once per wait when the installed program is found in use.
    std::function<void()> OnWaiting;
    std::chrono::milliseconds LockTimeout{60000};
  };

  explicit ProgramInstaller(Settings settings);

  // The names an install copies from the source folder, in this order: the
  // program first, then its companion text files.
  static std::vector<std::string> Entries();

  InstallOutcome Install(const std::string& source_folder) const;

  std::string BackupsDirectory() const;
  std::string StagingDirectory() const;

  // The product version stamped into the executable, before any "+" and
  // trimmed; none when it carries none (or only blanks) or does not exist.
  static std::optional<std::string> ReadFileVersion(const std::string& path);
  // "unknown-yyyyMMdd-HHmmss" from the clock, read anew at each call.
  std::string UnknownVersion() const;
  // The version with every character a file name may not hold made "_":
  // control characters and " < > | : * ? \ /.
  static std::string SafeFolderName(std::string_view version);
  // Whether two files hold the same bytes; false on any failure to read them.
  static bool SameContent(const std::string& first, const std::string& second);

 private:
  void EnsureNotRunning(const std::string& installed_program) const;
  std::optional<std::string> Backup(const std::string& version) const;
  bool TryRestore(const std::string& backup_folder) const;
  std::vector<std::string> InstalledEntries() const;
  void RemoveInstalledEntries(bool known_names_only) const;
  std::vector<std::string> InstalledPaths(const std::vector<std::string>& entries) const;
  std::string VersionOf(const std::string& program) const;

  static void Retry(const std::function<void()>& action);
  static void TryDelete(const std::string& path);
  static void DeleteIfExists(const std::string& folder);
  static void CopyEntry(const std::string& source, const std::string& target);

  Settings settings_;
};

}  // namespace Kest::Core::Install

/*
 * Installs the program into the install folder by a fixed sequence that keeps the old installation
 * recoverable. Install first finds which source files exist and the versions involved, then takes
 * a lock file inside the install folder. Under that lock it waits for the installed program to be
 * free, backs up the current version, copies the new files into ".staging", clears the installed
 * entries and moves the staged files in. Failures up to the staging copy leave the old files
 * untouched. Later failures call TryRestore with the version's backup folder, and the outcome is
 * reported through InstallException's Restored flag.
 */
#include "core/install/program_installer.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <thread>
#include <utility>

#include "base/errors.h"
#include "core/text/path_compare.h"
#include "core/text/text_compare.h"
#include "windows/blank_trim.h"
#include "windows/directory_listing.h"
#include "windows/environment.h"
#include "windows/file_operations.h"
#include "windows/file_system.h"
#include "windows/local_time.h"
#include "windows/lock_file.h"
#include "windows/path_util.h"
#include "windows/program_image.h"
#include "windows/shared_read_file.h"
#include "windows/system_error.h"
#include "windows/user_path.h"

namespace Kest::Core::Install {

using Windows::DirectoryListing;
using Windows::Environment;
using Windows::FileOperations;
using Windows::FileSystem;
using Windows::PathUtil;
using Windows::ProgramImage;
// The file-system errors this installer guards against: the I/O family and
// access denied. Anything else reaches the caller as it is.
using Windows::SystemError;

namespace {

// EnsureNotRunning checks this often whether the installed program is in use, until
// Settings::LockTimeout has passed.
constexpr std::chrono::milliseconds kPollInterval{250};
constexpr std::chrono::milliseconds kRetryPause{100};
// Retry makes up to 20 attempts with a 100 ms pause after each failed one except the last, so it
// spends about 1.9 s pausing before it gives up.
constexpr int kAttempts = 20;

// Copied after the program when present in the source; a missing one is simply not installed.
constexpr std::array<const char*, 4> kCompanionFiles = {"README.txt", "CHANGES.txt", "LICENSE.txt",
                                                        "THIRD-PARTY-NOTICES.txt"};

// Held by the install in progress: ".staging" and the ".partial" backup
// are fixed names, so a second install at once would use them too.
constexpr std::string_view kLockName = ".install.lock";

// "backups", ".staging", unfinished backups and the lock are the installer's
// own; the record of the start-up files belongs to the install, not to a
// version, so an upgrade keeps it for uninstall.
bool IsInstallerEntry(std::string_view name) {
  // All comparisons ignore case, and any name ending in ".partial" counts, so none of these is
  // ever backed up, removed or counted as installed.
  return Text::EqualsIgnoreCase(name, "backups") || Text::EqualsIgnoreCase(name, ".staging") ||
         Text::EndsWithIgnoreCase(name, ".partial") || Text::EqualsIgnoreCase(name, kLockName) ||
         Text::EqualsIgnoreCase(name, Windows::UserPath::RecordName);
}

}  // namespace

ProgramInstaller::ProgramInstaller(Settings settings) : settings_(std::move(settings)) {
  // Without a clock, UnknownVersion reads local time.
  if (!settings_.Clock) settings_.Clock = Windows::LocalTime::Now;
}

std::vector<std::string> ProgramInstaller::Entries() {
  // The program comes first, so it is also first in InstallOutcome::Files.
  std::vector<std::string> names{Environment::ProgramFileName};
  names.insert(names.end(), kCompanionFiles.begin(), kCompanionFiles.end());
  return names;
}

std::string ProgramInstaller::BackupsDirectory() const {
  return PathUtil::Join(settings_.InstallDirectory, "backups");
}

std::string ProgramInstaller::StagingDirectory() const {
  return PathUtil::Join(settings_.InstallDirectory, ".staging");
}

InstallOutcome ProgramInstaller::Install(const std::string& source_folder) const {
  // Made absolute so the SamePath check against the install folder compares like with like.
  const std::string source = PathUtil::FullPath(source_folder);
  const std::string source_program = PathUtil::Join(source, Environment::ProgramFileName);
  // Checked before anything is created or locked, so this failure changes nothing.
  if (!FileSystem::IsFile(source_program)) {
    throw NotFoundError("no " + std::string(Environment::ProgramFileName) + " in " + source,
                        source_program);
  }
  const std::string& folder = settings_.InstallDirectory;
  const std::string version = VersionOf(source_program);
  const std::string installed_program = PathUtil::Join(folder, Environment::ProgramFileName);
  // A lambda, because the installed version is read again once the lock is held.
  auto installed_version = [&]() -> std::optional<std::string> {
    if (!FileSystem::IsFile(installed_program)) return std::nullopt;
    return VersionOf(installed_program);
  };
  std::optional<std::string> previous = installed_version();

  // Only names found as files in the source are installed or reported.
  std::vector<std::string> entries;
  for (const std::string& name : Entries()) {
    std::string path = PathUtil::Join(source, name);
    if (FileSystem::IsFile(path)) entries.push_back(std::move(path));
  }

  // An absent previous version never equals a version, so a first install is never skipped here.
  // Installing from the install folder itself is skipped too, because it would copy files onto
  // themselves.
  if (previous == version || Text::SamePath(source, folder)) {
    return {false, version, previous, std::nullopt, InstalledPaths(entries)};
  }

  // The lock file lives inside the install folder, so the folder must exist first.
  FileSystem::CreateFolders(folder);
  std::optional<Windows::LockFile> lock =
      Windows::LockFile::TryAcquire(PathUtil::Join(folder, std::string(kLockName)), "");
  if (!lock) {
    // Restored is true because nothing has been touched yet.
    throw InstallException(
        "another kest install into " + folder + " is running; try again when it finishes", true);
  }
  // An install that held the lock until now may have put this version in.
  previous = installed_version();
  // Checked again under the lock, because the first reading was taken without it.
  if (previous == version) return {false, version, previous, std::nullopt, InstalledPaths(entries)};
  std::optional<std::string> backup;
  std::string restore_source;
  if (previous) {
    EnsureNotRunning(installed_program);
    // Backup returns none when backups/<version> already exists. restore_source names that folder
    // in both cases, so a failure can put back either the new backup or the older one.
    backup = Backup(*previous);
    // An existing backup of that version serves as well as a new one.
    restore_source = PathUtil::Join(BackupsDirectory(), SafeFolderName(*previous));
  }

  const std::string staging = StagingDirectory();
  // Clears what a killed install may have left, so the copy below starts from an empty folder.
  DeleteIfExists(staging);
  FileSystem::CreateFolder(staging);
  try {
    for (const std::string& entry : entries) {
      // false is passed because the staging folder was just emptied.
      FileOperations::Copy(entry, PathUtil::Join(staging, PathUtil::Name(entry)), false);
    }
  } catch (const SystemError& error) {
    DeleteIfExists(staging);
    // The staging folder was deleted first, so the old installation is still intact and Restored
    // is true.
    throw InstallException(std::string("cannot prepare the new files: ") + error.what(), true);
  }

  // Until here the installed files are untouched; from here a failure puts
  // the backup back.
  try {
    // A first install leaves files of others in the folder alone.
    RemoveInstalledEntries(!previous);
    for (const auto& file : DirectoryListing::List(staging)) {
      // Each move is retried, because a file just freed by another process can still be briefly
      // locked.
      Retry([&] {
        FileOperations::Move(file.Path, PathUtil::Join(folder, PathUtil::Name(file.Path)));
      });
    }
    Retry([&] { FileOperations::RemoveEmptyFolder(staging); });
  } catch (const SystemError& error) {
    // A first install has no backup to restore, so it always reports false.
    bool restored = previous && TryRestore(restore_source);
    DeleteIfExists(staging);
    throw InstallException(
        restored ? "install failed and kest " + *previous + " was restored: " + error.what()
                 : std::string("install failed: ") + error.what(),
        restored);
  }
  return {true, version, previous, backup, InstalledPaths(entries)};
}

// A program with no stamped version gets a clock-based name from UnknownVersion.
std::string ProgramInstaller::VersionOf(const std::string& program) const {
  if (auto version = settings_.VersionReader(program)) return *version;
  return UnknownVersion();
}

// Maps each source path to the same name in the install folder, in the same order.
std::vector<std::string> ProgramInstaller::InstalledPaths(
    const std::vector<std::string>& entries) const {
  std::vector<std::string> paths;
  for (const std::string& entry : entries) {
    paths.push_back(PathUtil::Join(settings_.InstallDirectory, PathUtil::Name(entry)));
  }
  return paths;
}

void ProgramInstaller::EnsureNotRunning(const std::string& installed_program) const {
  // The deadline is on the steady clock, so changes to the wall clock cannot shorten or lengthen
  // the wait.
  const auto deadline = std::chrono::steady_clock::now() + settings_.LockTimeout;
  bool waited = false;
  for (;;) {
    bool in_use = true;
    // A failure other than access denied leaves in_use true, so the check is simply repeated until
    // the deadline.
    try {
      in_use = ProgramImage::InUse(installed_program);
    } catch (const SystemError& error) {
      if (error.IsAccessDenied()) {
        throw InstallException("cannot replace " + installed_program + ": " + error.what(), true);
      }
    }
    if (!in_use) return;
    if (std::chrono::steady_clock::now() >= deadline) {
      throw InstallException(
          installed_program + " is in use. Close other kest commands and try again.", true);
    }
    // OnWaiting runs only before the first sleep, however long the wait lasts.
    if (!waited && settings_.OnWaiting) settings_.OnWaiting();
    waited = true;
    std::this_thread::sleep_for(kPollInterval);
  }
}

std::optional<std::string> ProgramInstaller::Backup(const std::string& version) const {
  const std::string target = PathUtil::Join(BackupsDirectory(), SafeFolderName(version));
  // An existing backup of this version is kept and not rebuilt, and none is returned, so the
  // outcome reports no backup made.
  if (FileSystem::IsFolder(target)) return std::nullopt;
  // The backup is built under a ".partial" name and renamed only when every entry is copied. A
  // complete backups/<version> therefore never holds half a copy, and a killed run leaves only the
  // ".partial" folder, which is deleted here first.
  const std::string work = target + ".partial";
  DeleteIfExists(work);
  FileSystem::CreateFolders(work);
  try {
    for (const std::string& entry : InstalledEntries()) {
      CopyEntry(entry, PathUtil::Join(work, PathUtil::Name(entry)));
    }
    Retry([&] { FileOperations::Move(work, target); });
  } catch (const SystemError& error) {
    DeleteIfExists(work);
    throw InstallException("cannot back up kest " + version + ": " + error.what(), true);
  }
  return target;
}

// Only SystemError is retried. After the last attempt that error is rethrown, and any other
// exception leaves at once.
void ProgramInstaller::Retry(const std::function<void()>& action) {
  for (int attempt = 1;; ++attempt) {
    try {
      action();
      return;
    } catch (const SystemError&) {
      if (attempt >= kAttempts) throw;
    }
    std::this_thread::sleep_for(kRetryPause);
  }
}

bool ProgramInstaller::TryRestore(const std::string& backup_folder) const {
  // Without a backup folder nothing is touched and the install is reported as not restored.
  if (!FileSystem::IsFolder(backup_folder)) return false;
  const auto saved = DirectoryListing::List(backup_folder);
  auto in_backup = [&](std::string_view name) {
    for (const auto& entry : saved) {
      if (Text::SameName(PathUtil::Name(entry.Path), name)) return true;
    }
    return false;
  };
  // First deletes the installed entries the backup lacks, which are the new install's leftovers.
  // What cannot be deleted stays.
  for (const std::string& installed : InstalledEntries()) {
    if (!in_backup(PathUtil::Name(installed))) TryDelete(installed);
  }
  bool restored = true;
  for (const auto& entry : saved) {
    const std::string target =
        PathUtil::Join(settings_.InstallDirectory, PathUtil::Name(entry.Path));
    // Folders are replaced whole, by deletion and then a tree copy. Files are copied with
    // overwrite set to true.
    const bool is_folder = FileOperations::IsPlainFolder(entry.Path);
    try {
      if (is_folder) {
        TryDelete(target);
        CopyEntry(entry.Path, target);
      } else {
        FileOperations::Copy(entry.Path, target, true);
      }
    } catch (const SystemError&) {
      // A file that could not be copied back may be there intact already.
      if (is_folder || !SameContent(entry.Path, target)) restored = false;
    }
  }
  return restored;
}

// Compares in chunks of 8192 bytes and stops at the first difference.
bool ProgramInstaller::SameContent(const std::string& first, const std::string& second) {
  try {
    Windows::SharedReadFile one(first);
    Windows::SharedReadFile two(second);
    const int64_t length = one.Length();
    // Equal lengths are required first, so reaching the end of the first file means both ended.
    if (length != two.Length()) return false;
    std::array<char, 8192> left{};
    std::array<char, 8192> right{};
    for (int64_t offset = 0;;) {
      // ReadAt may return fewer bytes than the buffer holds. The second file is read for exactly
      // that count, so both chunks cover the same offsets.
      size_t got = one.ReadAt(offset, left);
      if (got == 0) return true;
      if (two.ReadFull(offset, std::span(right.data(), got)) != got) return false;
      if (!std::equal(left.begin(), left.begin() + got, right.begin())) return false;
      offset += static_cast<int64_t>(got);
    }
  } catch (const SystemError&) {
    return false;
  }
}

std::vector<std::string> ProgramInstaller::InstalledEntries() const {
  std::vector<std::string> entries;
  // Lists the install folder itself, not the source, so entries of other programs there are
  // included.
  for (const auto& entry : DirectoryListing::List(settings_.InstallDirectory)) {
    if (!IsInstallerEntry(PathUtil::Name(entry.Path))) entries.push_back(entry.Path);
  }
  return entries;
}

void ProgramInstaller::RemoveInstalledEntries(bool known_names_only) const {
  const std::vector<std::string> known = Entries();
  for (const std::string& entry : InstalledEntries()) {
    const std::string name = PathUtil::Name(entry);
    auto is_known = [&](const std::string& other) { return Text::EqualsIgnoreCase(name, other); };
    // An unknown name is skipped only when known_names_only is set, and then it stays in the
    // folder.
    if (known_names_only && std::none_of(known.begin(), known.end(), is_known)) continue;
    // Deletes whole trees, so a folder entry goes with its contents.
    FileOperations::DeleteTree(entry);
  }
}

void ProgramInstaller::CopyEntry(const std::string& source, const std::string& target) {
  FileOperations::CopyTree(source, target);
}

// Swallows only SystemError. Anything else still reaches the caller.
void ProgramInstaller::TryDelete(const std::string& path) {
  try {
    FileOperations::DeleteTree(path);
  } catch (const SystemError&) {
    // Best effort: what stays behind is reported by the caller's outcome.
  }
}

void ProgramInstaller::DeleteIfExists(const std::string& folder) {
  // A missing folder is no error, but a failure to delete an existing one propagates as
  // SystemError.
  if (FileSystem::Exists(folder)) FileOperations::DeleteTree(folder);
}

std::optional<std::string> ProgramInstaller::ReadFileVersion(const std::string& path) {
  auto stamped = ProgramImage::ProductVersion(path);
  if (!stamped) return std::nullopt;
  std::string_view text = *stamped;
  // If there is no "+", find returns npos and substr keeps the whole text. For example, "
  // 1.4.0+abc" becomes " 1.4.0" and then "1.4.0", while "+abc" trims to empty and gives none.
  text = Windows::TrimBlanks(text.substr(0, text.find('+')));
  if (text.empty()) return std::nullopt;
  return std::string(text);
}

std::string ProgramInstaller::UnknownVersion() const {
  // "unknown-yyyyMMdd-HHmmss" from the local time's "yyyy-MM-dd HH:mm:ss".
  std::string text = "unknown-";
  // A space becomes '-', while '-' and ':' are dropped, which turns the date part and the time
  // part into two digit runs.
  for (char c : Windows::LocalTime::Format(settings_.Clock())) {
    if (c == ' ') {
      text += '-';
    } else if (c != '-' && c != ':') {
      text += c;
    }
  }
  return text;
}

std::string ProgramInstaller::SafeFolderName(std::string_view version) {
  std::string name(version);
  for (char& c : name) {
    const auto byte = static_cast<unsigned char>(c);
    // Works byte by byte. Bytes of 128 and above are unsigned and kept, so UTF-8 text survives.
    // For example, "1.0:beta/2" becomes "1.0_beta_2".
    if (byte < 32 || std::string_view("\"<>|:*?\\/").find(c) != std::string_view::npos) c = '_';
  }
  return name;
}

}  // namespace Kest::Core::Install

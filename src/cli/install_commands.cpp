#include "cli/install_commands.h"

#include <CLI/CLI.hpp>

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

#include "base/errors.h"
#include "cli/report.h"
#include "cli/schedule_command.h"
#include "cli/schedule_pause.h"
#include "core/install/program_installer.h"
#include "core/storage/index_busy_exception.h"
#include "core/storage/index_location.h"
#include "core/text/path_compare.h"
#include "core/update/update_log.h"
#include "windows/directory_listing.h"
#include "windows/environment.h"
#include "windows/file_operations.h"
#include "windows/file_system.h"
#include "windows/lock_file.h"
#include "windows/mark_of_the_web.h"
#include "windows/path_util.h"
#include "windows/program_image.h"
#include "windows/scheduled_task.h"
#include "windows/system_error.h"
#include "windows/user_path.h"

namespace Kest::Cli {

using Core::Install::InstallException;
using Core::Install::InstallOutcome;
using Core::Install::ProgramInstaller;
using Windows::Environment;
using Windows::FileOperations;
using Windows::FileSystem;
using Windows::PathUtil;
using Windows::ProgramImage;
using Windows::SystemError;

namespace {

void Line(const std::string& text) { Report::Text(text + "\n"); }

// The files kest makes beside its database: the WAL companions, the lock
// file and the update log with its previous part.
std::vector<std::string> IndexFiles(const std::string& database) {
  const Core::Update::UpdateLog log(Core::Update::UpdateLog::PathBeside(database),
                                    Core::Update::UpdateLog::kDefaultMaxBytes);
  return {database,   database + "-wal", database + "-shm", database + "-journal",
          log.Path(), log.PreviousPath()};
}

// Deletes the index under its lock, so that a running writer is never
// pulled from under its feet. The program's own index folder goes whole;
// a folder of the user's own (KEST_INDEX) loses only the files kest made,
// and goes itself only when nothing else is left in it.
void DeleteIndex(const std::string& database, const std::string& folder) {
  auto lock = Windows::LockFile::TryAcquire(database + ".lock", database);
  if (!lock) throw Core::Storage::IndexBusyException(database);
  const bool own_folder = Core::Text::SamePath(folder, Environment::IndexFolder());
  if (own_folder) {
    for (const auto& entry : Windows::DirectoryListing::List(folder)) {
      if (!Core::Text::SamePath(entry.Path, database + ".lock"))
        FileOperations::DeleteTree(entry.Path);
    }
  } else {
    for (const std::string& file : IndexFiles(database)) FileOperations::Delete(file);
  }
  lock->Release();
  if (own_folder) {
    FileOperations::DeleteTree(folder);
  } else if (Windows::DirectoryListing::List(folder).empty()) {
    FileOperations::RemoveEmptyFolder(folder);
  }
}

// Adds the folder to the user's PATH unless it is there: whether it was
// there, none when the PATH could not be changed (reported). What could be
// changed is, so a second install finishes the job.
std::optional<bool> EnsureOnPath(const std::string& folder) {
  auto fail = [&](const std::exception& error) -> std::optional<bool> {
    Report::Problem("cannot add " + folder + " to your PATH: " + error.what());
    return std::nullopt;
  };
  try {
    if (!Windows::UserPath::ForCurrentUser().Add(folder)) return true;
  } catch (const SystemError& error) {
    return fail(error);
  } catch (const Core::InvalidOperationError& error) {
    return fail(error);
  }
  Windows::UserPath::BroadcastChange();
  Line("Added " + folder + " to your PATH.");
  return false;
}

}  // namespace

std::string InstallCommands::InstallDirectory() { return Environment::InstallFolder(); }

Command InstallCommands::CreateInstall() {
  auto app = std::make_shared<CLI::App>(
      std::string("Install kest for the current user (") + Environment::InstallFolderText +
          ") and add it to PATH, backing up the version it replaces. No admin rights needed.",
      "install");
  return {app, SyncAction([] { return Install(); })};
}

Command InstallCommands::CreateUninstall() {
  auto app = std::make_shared<CLI::App>(
      "Remove kest from PATH, delete the installed program and its backups, and remove the "
      "scheduled update.",
      "uninstall");
  auto delete_index = std::make_shared<bool>(false);
  app->add_flag("--delete-index", *delete_index,
                std::string("Also delete the index (") + Environment::IndexFolderText + ")");
  return {app, SyncAction([delete_index] { return Uninstall(*delete_index); })};
}

int InstallCommands::Install() {
  const std::optional<std::string> program = ProgramImage::CurrentPath();
  if (!program) throw Core::InvalidOperationError("cannot locate the running program");
  const std::string folder = InstallDirectory();
  ProgramInstaller installer({
      .VersionReader = ProgramInstaller::ReadFileVersion,
      .Clock = {},
      .InstallDirectory = PathUtil::FullPath(folder),
      .OnWaiting = [] { Line("Waiting for a running kest command to finish..."); },
      .LockTimeout = std::chrono::seconds(60),
  });

  SchedulePause pause;
  InstallOutcome outcome;
  try {
    outcome = installer.Install(PathUtil::Parent(*program));
  } catch (const InstallException& error) {
    Report::Problem(error.what());
    // After a failed first install there is no earlier version to point to.
    if (!error.Restored() && FileSystem::IsFolder(installer.BackupsDirectory())) {
      Report::Problem("the previous version is in " + installer.BackupsDirectory() + "; run its " +
                      Environment::ProgramFileName + " install to restore it.");
    }
    pause.End();
    return ExitCode::Failure;
  } catch (...) {
    pause.End();
    throw;
  }
  pause.End();

  if (outcome.Installed) {
    if (outcome.BackupDirectory) {
      Line("Backed up kest " + outcome.PreviousVersion.value_or("") + " to " +
           *outcome.BackupDirectory);
    }
    for (const std::string& file : outcome.Files) Windows::MarkOfTheWeb::Remove(file);
    Line("Installed kest " + outcome.Version + " (" + std::to_string(outcome.Files.size()) +
         " files) to " + folder);
  } else {
    Line("kest " + outcome.Version + " is already installed at " +
         PathUtil::Join(folder, Environment::ProgramFileName));
  }
  const std::optional<bool> was_on_path = EnsureOnPath(folder);
  // A PATH that could not be changed ends as a failure no command expects.
  if (!was_on_path) return ExitCode::Unhandled;
  Line(*was_on_path ? "Run: kest add <folder>"
                    : "Open a new terminal, then run: kest add <folder>");
  return ExitCode::Success;
}

int InstallCommands::Uninstall(bool delete_index) {
  int result = ExitCode::Success;
  // A task that cannot be deleted ends the command here, before anything else changed.
  if (Windows::ScheduledTask::Delete(ScheduleCommand::TaskName()))
    Line("Removed the scheduled update.");

  const std::string folder = InstallDirectory();
  // The program goes whatever shape a profile file is in; what could not be
  // changed is named, so a second uninstall finishes the job.
  try {
    if (Windows::UserPath::ForCurrentUser().Remove(folder)) {
      Windows::UserPath::BroadcastChange();
      Line("Removed " + folder + " from your PATH.");
    }
  } catch (const SystemError& error) {
    Report::Problem("cannot remove " + folder + " from your PATH: " + error.what());
    result = ExitCode::Unhandled;
  }

  if (FileSystem::IsFolder(folder)) {
    if (!ProgramImage::DeletableWhileRunning && IsInside(ProgramImage::CurrentPath(), folder)) {
      // This process runs the installed program: a helper waits for it to end.
      ProgramImage::StartDetached(
          "powershell.exe",
          {"-NoProfile", "-NonInteractive", "-Command",
           "Wait-Process -Id " + std::to_string(ProgramImage::CurrentProcessId()) +
               " -ErrorAction SilentlyContinue; Remove-Item -LiteralPath '" + Quote(folder) +
               "' -Recurse -Force"});
      Line(folder + " (including backups) will be deleted when this command exits.");
    } else {
      try {
        FileOperations::DeleteTree(folder);
        Line("Deleted " + folder + " (including backups)");
      } catch (const SystemError& error) {
        result =
            Report::Fail("cannot delete " + folder + " (is kest still running?): " + error.what());
      }
    }
  }

  const std::string database = Core::Storage::IndexLocation::DefaultPath();
  const std::string index_folder = PathUtil::Parent(database);
  if (FileSystem::IsFolder(index_folder)) {
    if (delete_index) {
      auto fail = [&](const std::exception& error) {
        result = Report::Fail("cannot delete " + index_folder +
                              " (is another kest command running?): " + error.what());
      };
      try {
        DeleteIndex(database, index_folder);
        Line("Deleted the index in " + index_folder);
      } catch (const SystemError& error) {
        fail(error);
      } catch (const Core::Storage::IndexBusyException& error) {
        fail(error);
      }
    } else {
      Line("Your index is still in " + index_folder + " (use --delete-index to remove it).");
    }
  }
  return result;
}

bool InstallCommands::IsInside(const std::optional<std::string>& path, const std::string& folder) {
  return path && Core::Text::IsInside(PathUtil::FullPath(*path), PathUtil::FullPath(folder));
}

std::string InstallCommands::Quote(std::string_view text) {
  std::string quoted;
  for (char c : text) quoted += c == '\'' ? std::string("''") : std::string(1, c);
  return quoted;
}

}  // namespace Kest::Cli

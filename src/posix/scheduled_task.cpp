// The scheduled task as a systemd user timer and service in
// $XDG_CONFIG_HOME/systemd/user, driven with `systemctl --user`. kest wrote
// the unit files, so they are the task: it exists while its timer file does,
// it is enabled while timers.target wants it, and it goes with its files even
// when no user manager can be reached.

#include "windows/scheduled_task.h"

#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

#include "base/errors.h"
#include "posix/systemd_units.h"
#include "posix/user_folders.h"
#include "posix/whole_file.h"
#include "windows/file_system.h"
#include "windows/path_util.h"
#include "windows/system_error.h"

namespace Kest::Windows {

namespace {

std::string UnitFolder() { return PathUtil::Join(ConfigHome(), "systemd/user"); }

// The longest unit name whose files a file system takes: "<unit>.service"
// and the temporary file it is written through.
constexpr size_t kMaxUnitName =
    NAME_MAX - std::string_view(".service").size() - kReplaceFileExtraName;

struct UnitFiles {
  explicit UnitFiles(const std::string& name)
      : Unit(SystemdUnits::UnitName(name)),
        Timer(Unit + ".timer"),
        Service(Unit + ".service"),
        TimerPath(PathUtil::Join(UnitFolder(), Timer)),
        ServicePath(PathUtil::Join(UnitFolder(), Service)),
        WantsPath(PathUtil::Join(UnitFolder(), "timers.target.wants/" + Timer)) {}

  // No file can carry a longer name, so no such task can exist.
  bool Fits() const { return Unit.size() <= kMaxUnitName; }

  std::string Unit;
  std::string Timer;
  std::string Service;
  std::string TimerPath;
  std::string ServicePath;
  std::string WantsPath;
};

bool Present(const std::string& path) {
  struct stat info {};
  return lstat(path.c_str(), &info) == 0;
}

// The timer's link, then the units; a file already gone is no failure.
void RemoveUnitFiles(const UnitFiles& files, const std::string& message) {
  for (const std::string& path : {files.WantsPath, files.TimerPath, files.ServicePath}) {
    if (unlink(path.c_str()) != 0 && errno != ENOENT) {
      throw Core::InvalidOperationError(message + ": " + SystemError::Describe(errno));
    }
  }
}

// A unit file that cannot be written is a failure of the task, in words.
void WriteUnitFiles(const UnitFiles& files, const std::string& service, const std::string& timer,
                    const std::string& message) {
  try {
    FileSystem::CreateFolders(UnitFolder());
    ReplaceFile(files.ServicePath, service, 0644, files.ServicePath);
    ReplaceFile(files.TimerPath, timer, 0644, files.TimerPath);
  } catch (const SystemError& error) {
    throw Core::InvalidOperationError(message + ": " + error.what());
  }
}

}  // namespace

const char* const ScheduledTask::Kind = "a systemd user timer";

ProcessResult ScheduledTask::Run(const std::vector<std::string>& arguments) {
  std::vector<std::string> all{"--user"};
  all.insert(all.end(), arguments.begin(), arguments.end());
  try {
    return ProcessRunner::Run("systemctl", all);
  } catch (const SystemError& error) {
    if (error.IsNotFound()) {
      throw Unavailable("scheduling needs a systemd user manager, and systemctl was not found");
    }
    throw;
  }
}

std::optional<ScheduledTaskInfo> ScheduledTask::Query(const std::string& name) {
  const UnitFiles files(name);
  if (!files.Fits()) return std::nullopt;
  const std::string cannot_read = "cannot read the scheduled task '" + name + "'";
  std::optional<std::string> timer, service;
  try {
    timer = ReadWholeFile(files.TimerPath);
    if (!timer) return std::nullopt;
    service = ReadWholeFile(files.ServicePath);
  } catch (const SystemError& error) {
    throw Core::InvalidOperationError(cannot_read + ": " + error.what());
  }
  ScheduledTaskInfo info;
  info.Enabled = Present(files.WantsPath);
  info.Interval = SystemdUnits::ReadInterval(*timer);
  if (service) {
    if (auto exec = SystemdUnits::ReadExec(*service)) {
      info.Command = exec->Command;
      info.Arguments = exec->Arguments;
    }
  }
  return info;
}

void ScheduledTask::Register(const std::string& name, const std::string& description,
                             const std::string& command, const std::string& arguments,
                             Duration interval, const Variables& environment) {
  const UnitFiles files(name);
  const std::string message = "cannot create the scheduled task '" + name + "'";
  if (!files.Fits()) {
    throw Core::InvalidOperationError(message + ": the name is too long for a systemd unit (" +
                                      std::to_string(files.Unit.size()) + " characters, at most " +
                                      std::to_string(kMaxUnitName) + ")");
  }
  // Without systemctl nothing is written: there would be no task.
  Run({"--version"});
  const bool existed = Present(files.TimerPath) || Present(files.ServicePath);
  try {
    WriteUnitFiles(files, SystemdUnits::ServiceText(description, command, arguments, environment),
                   SystemdUnits::TimerText(description, interval), message);
    Check(Run({"daemon-reload"}), message);
    Check(Run({"enable", "--", files.Timer}), message);
    // A restart, not a start: a timer that was running counts its first
    // interval from now, with the new settings.
    Check(Run({"restart", "--", files.Timer}), message);
  } catch (const Core::InvalidOperationError&) {
    // A task that did not exist before does not stay half made.
    if (!existed) RemoveUnitFiles(files, message);
    throw;
  }
}

bool ScheduledTask::Delete(const std::string& name) {
  if (!Query(name)) return false;
  const UnitFiles files(name);
  const std::string message = "cannot delete the scheduled task '" + name + "'";
  // Stopping needs the manager; removing the files does not, and without
  // them the timer never starts again.
  try {
    Run({"disable", "--now", "--", files.Timer});
  } catch (const Core::InvalidOperationError&) {
  }
  RemoveUnitFiles(files, message);
  try {
    Run({"daemon-reload"});
  } catch (const Core::InvalidOperationError&) {
  }
  return true;
}

std::optional<bool> ScheduledTask::Running(const std::string& name) {
  const UnitFiles files(name);
  if (!files.Fits() || !Present(files.TimerPath)) return std::nullopt;
  ProcessResult result;
  try {
    result = Run({"show", "--property=ActiveState", "--", files.Timer});
  } catch (const Unavailable&) {
    return std::nullopt;
  }
  if (result.ExitCode != 0) return std::nullopt;
  const auto properties = SystemdUnits::ParseProperties(result.Output);
  auto state = properties.find("ActiveState");
  if (state == properties.end()) return std::nullopt;
  return state->second == "active" || state->second == "reloading";
}

void ScheduledTask::SetEnabled(const std::string& name, bool enabled) {
  const UnitFiles files(name);
  const std::string verb = enabled ? "enable" : "disable";
  Check(Run({verb, "--now", "--", files.Timer}),
        "cannot " + verb + " the scheduled task '" + name + "'");
}

}  // namespace Kest::Windows

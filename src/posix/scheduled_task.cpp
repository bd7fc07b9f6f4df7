// The scheduled task as a systemd user timer and service in
// $XDG_CONFIG_HOME/systemd/user, driven with `systemctl --user`.

#include "windows/scheduled_task.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include "base/errors.h"
#include "posix/user_folders.h"
#include "windows/file_system.h"
#include "windows/path_util.h"
#include "windows/system_error.h"
#include "windows/systemd_units.h"

namespace Kest::Windows {

namespace {

std::string UnitFolder() { return PathUtil::Join(ConfigHome(), "systemd/user"); }

struct UnitFiles {
  explicit UnitFiles(const std::string& name)
      : Unit(SystemdUnits::UnitName(name)),
        Timer(Unit + ".timer"),
        Service(Unit + ".service"),
        TimerPath(PathUtil::Join(UnitFolder(), Timer)),
        ServicePath(PathUtil::Join(UnitFolder(), Service)) {}

  std::string Unit;
  std::string Timer;
  std::string Service;
  std::string TimerPath;
  std::string ServicePath;
};

std::optional<std::string> ReadText(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return std::nullopt;
  std::ostringstream text;
  text << file.rdbuf();
  if (file.bad()) return std::nullopt;
  return text.str();
}

// Written beside its final name and renamed over it, so that systemd never
// reads half a unit.
void WriteText(const std::string& path, const std::string& text) {
  const std::string partial = path + ".partial";
  {
    std::ofstream file(partial, std::ios::binary | std::ios::trunc);
    file << text;
    file.close();
    if (!file) {
      int code = errno;
      std::error_code ignored;
      std::filesystem::remove(partial, ignored);
      throw SystemError(code, "cannot write " + path + ": " + SystemError::Describe(code));
    }
  }
  std::error_code error;
  std::filesystem::rename(partial, path, error);
  if (error) {
    std::filesystem::remove(partial, error);
    throw SystemError(error.value(),
                      "cannot write " + path + ": " + SystemError::Describe(error.value()));
  }
}

void RemoveUnitFiles(const UnitFiles& files, const std::string& message) {
  for (const std::string& path : {files.TimerPath, files.ServicePath}) {
    std::error_code error;
    std::filesystem::remove(path, error);
    if (error)
      throw Core::InvalidOperationError(message + ": " + SystemError::Describe(error.value()));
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
    // Without systemd there is no scheduler to use; say so as a task failure.
    if (error.IsNotFound()) throw Core::InvalidOperationError("cannot start systemctl");
    throw;
  }
}

std::optional<ScheduledTaskInfo> ScheduledTask::Query(const std::string& name) {
  const UnitFiles files(name);
  ProcessResult answer = Run({"show", "--property=LoadState,UnitFileState", "--", files.Timer});
  if (answer.ExitCode != 0) return std::nullopt;
  auto properties = SystemdUnits::ParseProperties(answer.Output);
  auto load_state = properties.find("LoadState");
  const std::string cannot_read = "cannot read the scheduled task '" + name + "'";
  if (load_state == properties.end()) throw Core::InvalidOperationError(cannot_read);
  if (load_state->second != "loaded") return std::nullopt;

  std::optional<std::string> timer = ReadText(files.TimerPath);
  std::optional<std::string> service = ReadText(files.ServicePath);
  if (!timer || !service) throw Core::InvalidOperationError(cannot_read);
  ScheduledTaskInfo info;
  info.Enabled = properties["UnitFileState"] != "disabled";
  info.Interval = SystemdUnits::ReadInterval(*timer);
  if (auto exec = SystemdUnits::ReadExec(*service)) {
    info.Command = exec->Command;
    info.Arguments = exec->Arguments;
  }
  return info;
}

void ScheduledTask::Register(const std::string& name, const std::string& description,
                             const std::string& command, const std::string& arguments,
                             Duration interval) {
  const UnitFiles files(name);
  const std::string message = "cannot create the scheduled task '" + name + "'";
  const bool existed = FileSystem::Exists(files.TimerPath) || FileSystem::Exists(files.ServicePath);
  FileSystem::CreateFolders(UnitFolder());
  WriteText(files.ServicePath, SystemdUnits::ServiceText(description, command, arguments));
  WriteText(files.TimerPath, SystemdUnits::TimerText(description, interval));
  try {
    Check(Run({"daemon-reload"}), message);
    Check(Run({"enable", "--", files.Timer}), message);
    // A restart, not a start: a timer that was running counts its first
    // interval from now, with the new settings.
    Check(Run({"restart", "--", files.Timer}), message);
  } catch (const Core::InvalidOperationError&) {
    // A task that did not exist before does not stay half made.
    if (!existed) {
      std::error_code ignored;
      std::filesystem::remove(files.TimerPath, ignored);
      std::filesystem::remove(files.ServicePath, ignored);
    }
    throw;
  }
}

bool ScheduledTask::Delete(const std::string& name) {
  if (!Query(name)) return false;
  const UnitFiles files(name);
  const std::string message = "cannot delete the scheduled task '" + name + "'";
  Check(Run({"disable", "--now", "--", files.Timer}), message);
  RemoveUnitFiles(files, message);
  Check(Run({"daemon-reload"}), message);
  return true;
}

void ScheduledTask::SetEnabled(const std::string& name, bool enabled) {
  const UnitFiles files(name);
  const std::string verb = enabled ? "enable" : "disable";
  Check(Run({verb, "--now", "--", files.Timer}),
        "cannot " + verb + " the scheduled task '" + name + "'");
}

}  // namespace Kest::Windows

#pragma once
// The per-user task that runs a program every few minutes while the user is
// logged on, one run at a time, each run stopped after one hour; keyed by a
// name. Windows: the Task Scheduler, driven through schtasks.exe with an XML
// task definition (see task_definition.h). POSIX: a systemd user timer and
// service (see posix/systemd_units.h), driven through `systemctl --user`.
//
// Failures of the tool are InvalidOperationError with the messages below,
// followed by ": " and the tool's text (its standard error when that is not
// empty, else its standard output; its lines trimmed and joined by "; "),
// or how it ended when it said nothing or a signal ended it ("systemctl
// exited with code 1", "systemctl was ended by signal 2").

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/errors.h"
#include "windows/process_runner.h"

namespace Kest::Windows {

// What a task's definition says.
struct ScheduledTaskInfo {
  bool Enabled = true;
  std::optional<std::chrono::seconds> Interval;  // none when it cannot be read
  std::optional<std::string> Command;            // unescaped
  std::optional<std::string> Arguments;          // unescaped

  bool operator==(const ScheduledTaskInfo&) const = default;
  // ScheduledTaskInfo { Enabled = True, Interval = 00:15:00, Command = ..., Arguments = ... }
  std::string ToString() const;
};

class ScheduledTask {
 public:
  using Duration = std::chrono::seconds;
  // Environment variables as (name, value) pairs.
  using Variables = std::vector<std::pair<std::string, std::string>>;

  // What the task is, as help texts name it: "a Windows scheduled task" or
  // "a systemd user timer".
  static const char* const Kind;

  ScheduledTask() = delete;

  // The machine has no scheduler to drive (POSIX: no systemctl). Then there
  // is no task: Query finds none, Delete removes only what kest wrote, and
  // Register and SetEnabled raise this. Windows never raises it.
  class Unavailable : public Core::InvalidOperationError {
   public:
    using Core::InvalidOperationError::InvalidOperationError;
  };

  // The task's settings; none when the tool fails for the name (no such
  // task, or any other failure). InvalidOperationError "cannot read the
  // scheduled task '<name>': <why>" when the tool answers without a
  // definition (POSIX: when the unit files cannot be read).
  static std::optional<ScheduledTaskInfo> Query(const std::string& name);
  // Creates the task, or replaces one of the same name. It first runs one
  // interval from now. "cannot create the scheduled task '<name>'", also
  // when the task's own files cannot be written. POSIX: each run gets the
  // variables of `environment` (the manager's own environment holds none of
  // the caller's). Windows: runs start in the user's own environment, which
  // the Task Scheduler cannot add to; `environment` is not used.
  static void Register(const std::string& name, const std::string& description,
                       const std::string& command, const std::string& arguments, Duration interval,
                       const Variables& environment = {});
  // False when Query finds no task (nothing else is run); otherwise deletes
  // it and returns true. "cannot delete the scheduled task '<name>'".
  static bool Delete(const std::string& name);
  // "cannot enable the scheduled task '<name>'" or "cannot disable ...".
  // POSIX: the timer is enabled and started, or stopped and disabled
  // (systemctl enable --now, disable --now).
  static void SetEnabled(const std::string& name, bool enabled);
  // Whether the scheduler runs the task now, where that can differ from its
  // being enabled. POSIX: whether the timer is active; an enabled timer that
  // is not (stopped, or a start that never came) runs nothing until the user
  // manager starts again. None when there is no task or the manager cannot
  // be asked. Windows: always none, the Task Scheduler runs every enabled
  // task.
  static std::optional<bool> Running(const std::string& name);

  // One run of the tool with these arguments.
  static ProcessResult Run(const std::vector<std::string>& arguments);
  // The output of a run that exited with 0; otherwise InvalidOperationError
  // "<message>: <the tool's text>", or "<message>: <how it ended>" when it
  // wrote nothing or a signal ended it.
  static std::string Check(const ProcessResult& result, const std::string& message);
};

}  // namespace Kest::Windows

#pragma once
// The command "schedule": turns the periodic background update on (a task
// that runs the installed program's "update --scheduled" every few minutes
// while the user is logged in), off, or shows how it stands. The status
// command prints the same status lines, and install pauses the task around
// replacing the program.

#include <optional>
#include <string>

#include "cli/command.h"
#include "core/update/update_log_entry.h"

namespace Kest::Windows {
struct ScheduledTaskInfo;
}  // namespace Kest::Windows

namespace Kest::Cli {

class ScheduleCommand {
 public:
  ScheduleCommand() = delete;

  static constexpr int DefaultMinutes = 15;

  static Command Create();

  // The chosen one of "--every", "--off" and "--status" (at most one given).
  static int Run(std::optional<int> every, bool off, bool status);

  // KEST_TASK_NAME when set and not empty, else "Kest update"; read afresh
  // at every use.
  static std::string TaskName();
  // Registers (or replaces) the task to run every `minutes`; confirms on
  // standard error. Exit code.
  static int TurnOn(int minutes);
  // The status lines on standard output. Exit code 0.
  static int ShowStatus();

  // The status lines, each worked out only when asked for: the schedule
  // line, then the last run's line when the update log holds a run. A task
  // that cannot be read is reported on standard error ("kest: ...") and
  // shown as no task.
  class StatusLines {
   public:
    // The next line; none after the last.
    std::optional<std::string> Next();

   private:
    int step_ = 0;
  };

  // "Schedule: none (turn on with: kest schedule)" without a task, else
  // "Schedule: kest update every <Minutes>" ("?" for an interval that cannot
  // be read, whole minutes otherwise) and " (paused)" when it is disabled,
  // or " (not running; turn on with: kest schedule)" when it is enabled but
  // the scheduler does not run it (`running`, ScheduledTask::Running), the
  // command with "--every <minutes>" for an interval other than the default.
  static std::string ScheduleLine(const std::optional<Windows::ScheduledTaskInfo>& task,
                                  std::optional<bool> running = std::nullopt);
  // "Last run: yyyy-MM-dd HH:mm <status>", then where to look when the run
  // failed or has details.
  static std::string LastRunLine(const Core::Update::UpdateLogEntry& entry);

  // The task is on when it is enabled and running (ScheduledTask::Running:
  // not running where the scheduler tells the two apart), off when it is
  // neither. A tool that ended with a failure still did its work when the
  // task is as asked afterwards.
  //
  // Disables the task when it is on; true when it did, also when the tool
  // failed half way (reported): the task is then neither on nor off, and
  // the resume makes it whole. A task failure is reported on standard error
  // and never fails the caller.
  static bool Pause();
  // Enables the task again (after Pause gave true); true when it is on. A
  // failure is reported on standard error with the way to turn it back on.
  static bool Resume();

  // "minute" for 1, else the number and " minutes".
  static std::string Minutes(long long n);
};

}  // namespace Kest::Cli

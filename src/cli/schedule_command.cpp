#include "cli/schedule_command.h"

#include <CLI/CLI.hpp>

#include <chrono>
#include <functional>

#include "base/errors.h"
#include "cli/decimal_number.h"
#include "cli/output/stdout_lines.h"
#include "cli/report.h"
#include "cli/signal_barrier.h"
#include "core/storage/index_location.h"
#include "core/update/update_log.h"
#include "windows/environment.h"
#include "windows/file_system.h"
#include "windows/local_time.h"
#include "windows/path_util.h"
#include "windows/scheduled_task.h"

namespace Kest::Cli {

using Windows::ScheduledTask;

namespace {

constexpr const char* kDescription =
    "Keeps the Kest index up to date (kest schedule). Results: kest log";

struct Parsed {
  int Every = 0;
  bool Off = false;
  bool Status = false;
};

// The installed program, never the copy that runs this command: the task
// must keep working when that copy is moved or deleted.
std::string InstalledProgram() {
  return Windows::PathUtil::Join(Windows::Environment::InstallFolder(),
                                 Windows::Environment::ProgramFileName);
}

// The task; none when there is none or it cannot be read (reported).
std::optional<Windows::ScheduledTaskInfo> QueryTask() {
  try {
    return ScheduledTask::Query(ScheduleCommand::TaskName());
  } catch (const Core::InvalidOperationError& error) {
    Report::Problem(error.what());
    return std::nullopt;
  }
}

// The last logged run; none when the log holds no run.
std::optional<Core::Update::UpdateLogEntry> LastRun() {
  Core::Update::UpdateLog log(Core::Update::UpdateLog::DefaultPath(),
                              Core::Update::UpdateLog::kDefaultMaxBytes);
  std::vector<Core::Update::UpdateLogEntry> last = log.ReadLast(1, false);
  if (last.size() != 1) return std::nullopt;
  return last.front();
}

// Where a task stands. On: enabled and, where the scheduler tells the two
// apart, running; off: neither; anything else is between, as a tool ended
// between the two halves of its work leaves it.
enum class TaskState { On, Off, Between };

// None when there is no task.
std::optional<TaskState> StateOf(const std::string& name) {
  std::optional<Windows::ScheduledTaskInfo> task = ScheduledTask::Query(name);
  if (!task) return std::nullopt;
  std::optional<bool> running = ScheduledTask::Running(name);
  if (task->Enabled && running != false) return TaskState::On;
  if (!task->Enabled && running != true) return TaskState::Off;
  return TaskState::Between;
}

// The same, and none when the task cannot be read either.
std::optional<TaskState> StateIfKnown(const std::string& name) {
  try {
    return StateOf(name);
  } catch (const Core::InvalidOperationError&) {
    return std::nullopt;
  }
}

// ScheduledTask::SetEnabled, judged by the task's state afterwards.
void SetEnabled(const std::string& name, bool enabled) {
  try {
    ScheduledTask::SetEnabled(name, enabled);
  } catch (const Core::InvalidOperationError&) {
    // Something may have ended the tool after its work: what the task now
    // is decides, not how the tool ended.
    if (StateIfKnown(name) != (enabled ? TaskState::On : TaskState::Off)) throw;
  }
}

// The changes of the task, each reported in words: exit code.
int Reported(const std::function<int()>& action) {
  try {
    return action();
  } catch (const ScheduledTask::Unavailable& error) {
    // No scheduler on this machine: not a failed task, so not exit code 2.
    Report::Problem(error.what());
    return ExitCode::Unhandled;
  } catch (const Core::InvalidOperationError& error) {
    return Report::Fail(error.what());
  }
}

int TurnOff() {
  bool removed = ScheduledTask::Delete(ScheduleCommand::TaskName());
  Report::Text(removed ? "Removed the scheduled update.\n" : "No scheduled update to remove.\n");
  return ExitCode::Success;
}

}  // namespace

Command ScheduleCommand::Create() {
  auto app = std::make_shared<CLI::App>(
      "Run `kest update` in the background every few minutes while you're "
      "logged in (" +
          std::string(ScheduledTask::Kind) + "; no admin rights needed).",
      "schedule");
  auto v = std::make_shared<Parsed>();
  CLI::Option* every =
      app->add_option("--every", v->Every,
                      "Minutes between updates (default " + std::to_string(DefaultMinutes) + ")")
          ->transform(DecimalNumber());
  app->add_flag("--off", v->Off, "Remove the scheduled update");
  app->add_flag("--status", v->Status,
                "Show whether updates are scheduled and how the last one went");
  return {app, SyncAction([every, v] {
            return Run(every->count() > 0 ? std::optional<int>(v->Every) : std::nullopt, v->Off,
                       v->Status);
          })};
}

int ScheduleCommand::Run(std::optional<int> every, bool off, bool status) {
  if (every.has_value() + off + status > 1)
    return Report::Fail("use only one of --every, --off and --status");
  if (status) return Reported(ShowStatus);
  // The task is changed whole, and the outcome written, whatever the
  // terminal sends meanwhile.
  SignalBarrier barrier;
  return barrier.Run([&] {
    return Reported([&] { return off ? TurnOff() : TurnOn(every.value_or(DefaultMinutes)); });
  });
}

std::string ScheduleCommand::TaskName() {
  std::optional<std::string> name = Windows::Environment::Variable("KEST_TASK_NAME");
  return name && !name->empty() ? *name : "Kest update";
}

int ScheduleCommand::TurnOn(int minutes) {
  if (minutes < 1 || minutes > 1440)
    return Report::Fail("--every must be between 1 and 1440 minutes");
  const std::string installed = InstalledProgram();
  if (!Windows::FileSystem::IsFile(installed)) {
    return Report::Fail(
        "kest isn't installed yet. Run `kest install` first, so the schedule has a fixed program to run");
  }
  // Windows starts a console program in a window of its own; the console
  // host with --headless runs it without one.
  std::string program = installed;
  std::string arguments = "update --scheduled";
  if (auto system = Windows::Environment::SystemFolder()) {
    std::string console_host = Windows::PathUtil::Join(*system, "conhost.exe");
    if (Windows::FileSystem::IsFile(console_host)) {
      program = console_host;
      arguments = "--headless \"" + installed + "\" update --scheduled";
    }
  }
  // The runs update the index this command sees, however it was found
  // (KEST_INDEX, the data folder, the default): whatever starts them may
  // know nothing of the user's environment.
  ScheduledTask::Register(TaskName(), kDescription, program, arguments,
                          std::chrono::minutes(minutes),
                          {{"KEST_INDEX", Core::Storage::IndexLocation::DefaultPath()}});
  Report::Text(
      "Scheduled `kest update` every " + Minutes(minutes) +
      ", in the background while you're logged in.\n"
      "Results: kest log    Status: kest schedule --status    Stop: kest schedule --off\n");
  return ExitCode::Success;
}

int ScheduleCommand::ShowStatus() {
  Output::StdoutLines out;
  StatusLines lines;
  while (std::optional<std::string> line = lines.Next()) out.Write(*line);
  out.Dispose();
  return ExitCode::Success;
}

std::optional<std::string> ScheduleCommand::StatusLines::Next() {
  switch (step_++) {
    case 0: {
      std::optional<Windows::ScheduledTaskInfo> task = QueryTask();
      return ScheduleLine(task, task ? ScheduledTask::Running(TaskName()) : std::nullopt);
    }
    case 1: {
      std::optional<Core::Update::UpdateLogEntry> last = LastRun();
      if (!last) return std::nullopt;
      return LastRunLine(*last);
    }
    default: return std::nullopt;
  }
}

std::string ScheduleCommand::ScheduleLine(const std::optional<Windows::ScheduledTaskInfo>& task,
                                          std::optional<bool> running) {
  if (!task) return "Schedule: none (turn on with: kest schedule)";
  std::optional<long long> minutes;
  if (task->Interval)
    minutes = std::chrono::duration_cast<std::chrono::minutes>(*task->Interval).count();
  std::string line = "Schedule: kest update every " + (minutes ? Minutes(*minutes) : "?");
  if (!task->Enabled) return line + " (paused)";
  if (running != false) return line;
  // Turning it on again keeps its interval.
  bool other_interval = minutes && *minutes != DefaultMinutes && *minutes >= 1 && *minutes <= 1440;
  return line + " (not running; turn on with: kest schedule" +
         (other_interval ? " --every " + std::to_string(*minutes) : "") + ")";
}

std::string ScheduleCommand::LastRunLine(const Core::Update::UpdateLogEntry& entry) {
  std::string suffix = entry.IsFailure()        ? " (see: kest log --errors)"
                       : !entry.Details.empty() ? " with warnings (see: kest log)"
                                                : "";
  return "Last run: " + Windows::LocalTime::FormatMinutes(entry.Time) + " " + entry.Status + suffix;
}

bool ScheduleCommand::Pause() {
  const std::string name = TaskName();
  try {
    // A task the user paused, or one that is not running, stays as it is:
    // it is not ours to resume.
    if (StateOf(name) != TaskState::On) return false;
  } catch (const Core::InvalidOperationError& error) {
    Report::Problem(error.what());
    return false;
  }
  try {
    SetEnabled(name, false);
    return true;
  } catch (const Core::InvalidOperationError& error) {
    Report::Problem(error.what());
    // Half paused is paused: the resume makes the task whole again.
    std::optional<TaskState> state = StateIfKnown(name);
    return state && state != TaskState::On;
  }
}

bool ScheduleCommand::Resume() {
  try {
    SetEnabled(TaskName(), true);
    return true;
  } catch (const Core::InvalidOperationError& error) {
    Report::Problem(std::string(error.what()) + ". Run `kest schedule` to turn it back on.");
    return false;
  }
}

std::string ScheduleCommand::Minutes(long long n) {
  return n == 1 ? "minute" : std::to_string(n) + " minutes";
}

}  // namespace Kest::Cli

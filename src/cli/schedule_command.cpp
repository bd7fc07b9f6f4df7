#include "cli/schedule_command.h"

#include <CLI/CLI.hpp>

#include <chrono>

#include "base/errors.h"
#include "cli/decimal_number.h"
#include "cli/output/stdout_lines.h"
#include "cli/report.h"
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

// ScheduledTask::SetEnabled, judged by the task's state afterwards.
void SetEnabled(const std::string& name, bool enabled) {
  try {
    ScheduledTask::SetEnabled(name, enabled);
  } catch (const Core::InvalidOperationError&) {
    // Ctrl+C reaches the tool as well, and may stop it after it did its
    // work: what the task now is decides, not how the tool ended.
    std::optional<Windows::ScheduledTaskInfo> task;
    try {
      task = ScheduledTask::Query(name);
    } catch (const Core::InvalidOperationError&) {
    }
    if (!task || task->Enabled != enabled) throw;
  }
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
  try {
    if (status) return ShowStatus();
    if (off) {
      bool removed = ScheduledTask::Delete(TaskName());
      Report::Text(removed ? "Removed the scheduled update.\n"
                           : "No scheduled update to remove.\n");
      return ExitCode::Success;
    }
    return TurnOn(every.value_or(DefaultMinutes));
  } catch (const ScheduledTask::Unavailable& error) {
    // No scheduler on this machine: not a failed task, so not exit code 2.
    Report::Problem(error.what());
    return ExitCode::Unhandled;
  } catch (const Core::InvalidOperationError& error) {
    return Report::Fail(error.what());
  }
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
    case 0: return ScheduleLine(QueryTask());
    case 1: {
      std::optional<Core::Update::UpdateLogEntry> last = LastRun();
      if (!last) return std::nullopt;
      return LastRunLine(*last);
    }
    default: return std::nullopt;
  }
}

std::string ScheduleCommand::ScheduleLine(const std::optional<Windows::ScheduledTaskInfo>& task) {
  if (!task) return "Schedule: none (turn on with: kest schedule)";
  std::string every =
      task->Interval
          ? Minutes(std::chrono::duration_cast<std::chrono::minutes>(*task->Interval).count())
          : "?";
  return "Schedule: kest update every " + every + (task->Enabled ? "" : " (paused)");
}

std::string ScheduleCommand::LastRunLine(const Core::Update::UpdateLogEntry& entry) {
  std::string suffix = entry.IsFailure()        ? " (see: kest log --errors)"
                       : !entry.Details.empty() ? " with warnings (see: kest log)"
                                                : "";
  return "Last run: " + Windows::LocalTime::FormatMinutes(entry.Time) + " " + entry.Status + suffix;
}

bool ScheduleCommand::Pause() {
  try {
    const std::string name = TaskName();
    std::optional<Windows::ScheduledTaskInfo> task = ScheduledTask::Query(name);
    // A task the user paused stays paused: it is not ours to resume.
    if (!task || !task->Enabled) return false;
    SetEnabled(name, false);
    return true;
  } catch (const Core::InvalidOperationError& error) {
    Report::Problem(error.what());
    return false;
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

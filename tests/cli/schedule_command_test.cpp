/*
 * Tests the text ScheduleCommand shows. Minutes writes an interval. ScheduleLine describes the
 * scheduled task from its enabled flag, its interval and whether the scheduler runs it.
 * LastRunLine turns an update log entry into the last-run line, pointing to the log when the run
 * failed or left details.
 */
#include "cli/schedule_command.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "windows/scheduled_task.h"

namespace Kest::Cli {
namespace {

using namespace std::chrono_literals;
using Core::Update::UpdateLogEntry;
using Windows::ScheduledTaskInfo;

TEST(ScheduleCommandTest, MinutesSaysMinuteForOneAndNeverGroupsDigits) {
  const std::vector<std::pair<long long, std::string>> cases = {
      {1, "minute"}, {0, "0 minutes"}, {15, "15 minutes"}, {1440, "1440 minutes"}};
  // One gives the bare word so the line reads "every minute", and 1440 stays ungrouped because the
  // same number is handed back as "--every 1440".
  for (const auto& [n, text] : cases) EXPECT_EQ(ScheduleCommand::Minutes(n), text);
}

TEST(ScheduleCommandTest, ScheduleLineShowsTheIntervalInWholeMinutesAndATaskThatDoesNotRun) {
  // The two strings end up joined as the command "kest update" in each line.
  const auto task = [](bool enabled, std::optional<std::chrono::seconds> interval) {
    return std::optional<ScheduledTaskInfo>(ScheduledTaskInfo{enabled, interval, "kest", "update"});
  };
  struct Case {
    std::optional<ScheduledTaskInfo> task;
    std::optional<bool> running;
    std::string line;
  };
  // An empty optional means it is not known whether the scheduler runs the task, and such lines
  // carry no running remark.
  constexpr std::optional<bool> unknown;
  // Intervals are cut to whole minutes: 90s shows 1 and 30s shows 0. A paused task never gets the
  // not-running remark. The remark adds "--every N" only for N of at least one other than 15; with
  // 15, 0 or an unknown interval it names the bare command.
  const std::vector<Case> cases = {
      {std::nullopt, unknown, "Schedule: none (turn on with: kest schedule)"},
      {task(true, 15min), unknown, "Schedule: kest update every 15 minutes"},
      {task(true, 15min), true, "Schedule: kest update every 15 minutes"},
      {task(false, 1min), unknown, "Schedule: kest update every minute (paused)"},
      {task(false, 1min), false, "Schedule: kest update every minute (paused)"},
      {task(true, 90s), unknown, "Schedule: kest update every minute"},
      {task(true, 30s), unknown, "Schedule: kest update every 0 minutes"},
      {task(true, 24h), unknown, "Schedule: kest update every 1440 minutes"},
      {task(false, std::nullopt), unknown, "Schedule: kest update every ? (paused)"},
      // Enabled, but the scheduler does not run it: the command that does,
      // with the interval it has.
      {task(true, 15min), false,
       "Schedule: kest update every 15 minutes (not running; turn on with: kest schedule)"},
      {task(true, 90s), false,
       "Schedule: kest update every minute (not running; turn on with: kest schedule --every 1)"},
      {task(true, 24h), false,
       "Schedule: kest update every 1440 minutes (not running; turn on with: kest schedule "
       "--every 1440)"},
      {task(true, 30s), false,
       "Schedule: kest update every 0 minutes (not running; turn on with: kest schedule)"},
      {task(true, std::nullopt), false,
       "Schedule: kest update every ? (not running; turn on with: kest schedule)"},
  };
  for (const Case& c : cases) EXPECT_EQ(ScheduleCommand::ScheduleLine(c.task, c.running), c.line);
}

TEST(ScheduleCommandTest, LastRunLinePointsToTheLogWhenTheRunFailedOrLeftDetails) {
  // The entry time is local wall time, and the 59 seconds are dropped: the line shows 14:05.
  const auto at = std::chrono::local_days(std::chrono::year(2026) / 3 / 1) + 14h + 5min + 59s;
  struct Case {
    UpdateLogEntry entry;
    std::string line;
  };
  // OK with details becomes "OK with warnings". FAILED always points to "kest log --errors". Any
  // other status, lower-case "failed" included, is shown as written with no pointer.
  const std::vector<Case> cases = {
      {{at, "OK", "C:\\ via USN Journal: 0 added", {}}, "Last run: 2026-03-01 14:05 OK"},
      {{at, "OK", "s", {"warning: w"}},
       "Last run: 2026-03-01 14:05 OK with warnings (see: kest log)"},
      {{at, "FAILED", "s", {}}, "Last run: 2026-03-01 14:05 FAILED (see: kest log --errors)"},
      {{at, "FAILED", "s", {"SqliteError"}},
       "Last run: 2026-03-01 14:05 FAILED (see: kest log --errors)"},
      {{at, "SKIP", "index busy", {}}, "Last run: 2026-03-01 14:05 SKIP"},
      {{at, "failed", "hand-written", {}}, "Last run: 2026-03-01 14:05 failed"},
  };
  for (const Case& c : cases) EXPECT_EQ(ScheduleCommand::LastRunLine(c.entry), c.line) << c.entry;
}

}  // namespace
}  // namespace Kest::Cli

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
  for (const auto& [n, text] : cases) EXPECT_EQ(ScheduleCommand::Minutes(n), text);
}

TEST(ScheduleCommandTest, ScheduleLineShowsTheIntervalInWholeMinutesAndAPausedTask) {
  const auto task = [](bool enabled, std::optional<std::chrono::seconds> interval) {
    return std::optional<ScheduledTaskInfo>(ScheduledTaskInfo{enabled, interval, "kest", "update"});
  };
  struct Case {
    std::optional<ScheduledTaskInfo> task;
    std::string line;
  };
  const std::vector<Case> cases = {
      {std::nullopt, "Schedule: none (turn on with: kest schedule)"},
      {task(true, 15min), "Schedule: kest update every 15 minutes"},
      {task(false, 1min), "Schedule: kest update every minute (paused)"},
      {task(true, 90s), "Schedule: kest update every minute"},
      {task(true, 30s), "Schedule: kest update every 0 minutes"},
      {task(true, 24h), "Schedule: kest update every 1440 minutes"},
      {task(false, std::nullopt), "Schedule: kest update every ? (paused)"},
  };
  for (const Case& c : cases) EXPECT_EQ(ScheduleCommand::ScheduleLine(c.task), c.line);
}

TEST(ScheduleCommandTest, LastRunLinePointsToTheLogWhenTheRunFailedOrLeftDetails) {
  const auto at = std::chrono::local_days(std::chrono::year(2026) / 3 / 1) + 14h + 5min + 59s;
  struct Case {
    UpdateLogEntry entry;
    std::string line;
  };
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

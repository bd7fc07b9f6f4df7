// Pausing the scheduled update around an install, against a real systemd
// user manager (see support/user_manager.h).

#include <gtest/gtest.h>

#include "cli/schedule_command.h"
#include "posix/support/user_manager.h"
#include "support/platform.h"
#include "support/temp_folder.h"
#include "windows/scheduled_task.h"

namespace Kest::Cli {
namespace {

using Windows::ScheduledTask;

TEST(SchedulePause, PausesOnlyAnEnabledTaskAndResumesIt) {
  auto started = Testing::UserManager::Start();
  if (auto* reason = std::get_if<std::string>(&started)) GTEST_SKIP() << *reason;
  Testing::ScopedEnvironment name("KEST_TASK_NAME", "kest pause test");

  EXPECT_FALSE(ScheduleCommand::Pause());
  ScheduledTask::Register("kest pause test", "d", "/bin/true", "", std::chrono::minutes(15));
  EXPECT_TRUE(ScheduleCommand::Pause());
  EXPECT_FALSE(ScheduledTask::Query("kest pause test")->Enabled);
  // Paused already: not ours to resume later.
  EXPECT_FALSE(ScheduleCommand::Pause());
  ScheduleCommand::Resume();
  EXPECT_TRUE(ScheduledTask::Query("kest pause test")->Enabled);
  ScheduledTask::Delete("kest pause test");

  testing::internal::CaptureStderr();
  ScheduleCommand::Resume();
  std::string error = testing::internal::GetCapturedStderr();
  EXPECT_EQ(error.rfind("kest: cannot enable the scheduled task 'kest pause test': ", 0), 0u)
      << error;
  EXPECT_NE(error.find(". Run `kest schedule` to turn it back on.\n"), std::string::npos) << error;
}

TEST(SchedulePause, NeverFailsItsCaller) {
  Testing::TempFolder empty;
  Testing::ScopedEnvironment path("PATH", empty.Path());
  testing::internal::CaptureStderr();
  EXPECT_FALSE(ScheduleCommand::Pause());
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "kest: cannot start systemctl\n");
}

}  // namespace
}  // namespace Kest::Cli

// Pausing the scheduled update around an install, against a real systemd
// user manager (see support/user_manager.h).

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "cli/schedule_command.h"
#include "posix/support/user_manager.h"
#include "support/platform.h"
#include "support/temp_folder.h"
#include "windows/environment.h"
#include "windows/file_system.h"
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

// Ctrl+C reaches systemctl as well as kest, and may stop it after it did its
// work: the task's state decides whether it failed, not its exit.
TEST(SchedulePause, ASystemctlStoppedAfterItsWorkDidNotFail) {
  auto started = Testing::UserManager::Start();
  if (auto* reason = std::get_if<std::string>(&started)) GTEST_SKIP() << *reason;
  Testing::ScopedEnvironment name("KEST_TASK_NAME", "kest pause test");
  ScheduledTask::Register("kest pause test", "d", "/bin/true", "", std::chrono::minutes(15));
  const std::string path = Windows::Environment::Variable("PATH").value_or("");
  Testing::TempFolder tools;
  auto stopped = [&](const std::string& work) {
    Testing::WriteBytes(tools / "systemctl", "#!/bin/sh\n" + work + "kill -TERM $$\n");
    chmod((tools / "systemctl").c_str(), 0755);
  };
  Testing::ScopedEnvironment shadowed("PATH", tools.Path() + ":" + path);

  stopped("PATH='" + path + "' systemctl \"$@\"\n");
  testing::internal::CaptureStderr();
  EXPECT_TRUE(ScheduleCommand::Pause());
  EXPECT_FALSE(ScheduledTask::Query("kest pause test")->Enabled);
  EXPECT_TRUE(ScheduleCommand::Resume());
  EXPECT_TRUE(ScheduledTask::Query("kest pause test")->Enabled);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

  // Stopped before its work: that failure stands, and nothing was paused.
  stopped("");
  testing::internal::CaptureStderr();
  EXPECT_FALSE(ScheduleCommand::Pause());
  EXPECT_EQ(testing::internal::GetCapturedStderr().rfind(
                "kest: cannot disable the scheduled task 'kest pause test': ", 0),
            0u);
  EXPECT_TRUE(ScheduledTask::Query("kest pause test")->Enabled);
  ScheduledTask::Delete("kest pause test");
}

TEST(SchedulePause, NeverFailsItsCaller) {
  Testing::TempFolder empty;
  Testing::TempFolder config;
  Testing::ScopedEnvironment name("KEST_TASK_NAME", "kest pause test");
  Testing::ScopedEnvironment config_variable("XDG_CONFIG_HOME", config.Path());
  {
    // Without systemctl there is no task, and nothing to say about it.
    Testing::ScopedEnvironment path("PATH", empty.Path());
    testing::internal::CaptureStderr();
    EXPECT_FALSE(ScheduleCommand::Pause());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  }
  Windows::FileSystem::CreateFolders(config / "systemd/user/kest-pause-test.timer");
  testing::internal::CaptureStderr();
  EXPECT_FALSE(ScheduleCommand::Pause());
  EXPECT_EQ(testing::internal::GetCapturedStderr().rfind(
                "kest: cannot read the scheduled task 'kest pause test': cannot read ", 0),
            0u);
}

}  // namespace
}  // namespace Kest::Cli

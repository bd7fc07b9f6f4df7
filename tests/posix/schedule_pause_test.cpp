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
#include "windows/process_runner.h"
#include "windows/scheduled_task.h"

namespace Kest::Cli {
namespace {

using Windows::ProcessRunner;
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

// Something other than the terminal (which no longer reaches it) may end
// systemctl, before its work, after it, or between the two halves of
// `enable --now` and `disable --now`. What the task is afterwards decides:
// on is enabled and running, off is neither; a pause that got half way is
// resumed; a failure says how the tool ended when it said nothing.
TEST(SchedulePause, ASystemctlEndedBeforeBetweenOrAfterItsWork) {
  auto started = Testing::UserManager::Start();
  if (auto* reason = std::get_if<std::string>(&started)) GTEST_SKIP() << *reason;
  const std::string name = "kest pause test";
  const std::string timer = "kest-pause-test.timer";
  Testing::ScopedEnvironment task_name("KEST_TASK_NAME", name);
  const std::string path = Windows::Environment::Variable("PATH").value_or("");
  auto state = [&] {
    std::string enabled =
        ProcessRunner::Run("systemctl", {"--user", "is-enabled", "--", timer}).Output;
    std::string active =
        ProcessRunner::Run("systemctl", {"--user", "is-active", "--", timer}).Output;
    return enabled.substr(0, enabled.find('\n')) + " " + active.substr(0, active.find('\n'));
  };
  const std::string all = "systemctl \"$@\"\n";
  // --user enable --now -- <timer> without its --now.
  const std::string first_half = "systemctl \"$1\" \"$2\" \"$4\" \"$5\"\n";
  const std::string cannot_disable =
      "kest: cannot disable the scheduled task 'kest pause test': systemctl was ended by signal "
      "15\n";
  const std::string cannot_enable =
      "kest: cannot enable the scheduled task 'kest pause test': systemctl was ended by signal "
      "15. Run `kest schedule` to turn it back on.\n";
  struct Case {
    bool pause;        // else resume
    std::string work;  // what `enable --now` or `disable --now` does before it is ended
    bool result;
    std::string error;
    std::string after;
  };
  const Case cases[] = {
      {true, all, true, "", "disabled inactive"},
      {true, "", false, cannot_disable, "enabled active"},
      {true, first_half, true, cannot_disable, "disabled active"},
      {false, all, true, "", "enabled active"},
      {false, "", false, cannot_enable, "disabled inactive"},
      {false, first_half, false, cannot_enable, "enabled inactive"},
  };
  Testing::TempFolder tools;
  for (const Case& c : cases) {
    SCOPED_TRACE((c.pause ? "pause: " : "resume: ") + c.work);
    ScheduledTask::Register(name, "d", "/bin/true", "", std::chrono::minutes(15));
    if (!c.pause) ScheduledTask::SetEnabled(name, false);
    Testing::WriteBytes(tools / "systemctl",
                        "#!/bin/sh\nPATH='" + path +
                            "'\n[ \"$3\" = --now ] || exec systemctl \"$@\"\n" + c.work +
                            "kill -TERM $$\n");
    chmod((tools / "systemctl").c_str(), 0755);
    {
      Testing::ScopedEnvironment shadowed("PATH", tools.Path() + ":" + path);
      testing::internal::CaptureStderr();
      EXPECT_EQ(c.pause ? ScheduleCommand::Pause() : ScheduleCommand::Resume(), c.result);
      EXPECT_EQ(testing::internal::GetCapturedStderr(), c.error);
    }
    EXPECT_EQ(state(), c.after);
    // A half-way pause is resumed whole.
    if (c.pause && c.result) {
      EXPECT_TRUE(ScheduleCommand::Resume());
      EXPECT_EQ(state(), "enabled active");
    }
    ScheduledTask::Delete(name);
  }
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

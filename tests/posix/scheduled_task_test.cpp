// The scheduled task against a real systemd user manager (see
// support/user_manager.h); skipped, with the reason, where none can run.

#include "windows/scheduled_task.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "base/errors.h"
#include "posix/support/user_manager.h"
#include "support/platform.h"
#include "support/temp_folder.h"
#include "windows/process_runner.h"

namespace Kest::Windows {
namespace {

using std::chrono::minutes;
using std::chrono::seconds;

// Blanks and both kinds of quotes, as KEST_TASK_NAME may hold them.
const std::string kName = "kest test 'q' \"x\"";
const std::string kUnit = "kest\\x20test\\x20\\x27q\\x27\\x20\\x22x\\x22";

class ScheduledTaskSystemd : public ::testing::Test {
 protected:
  void SetUp() override {
    auto started = Testing::UserManager::Start();
    if (auto* reason = std::get_if<std::string>(&started)) GTEST_SKIP() << *reason;
    manager_ = std::move(std::get<std::unique_ptr<Testing::UserManager>>(started));
  }

  std::string UnitPath(const std::string& suffix) const {
    return manager_->ConfigHome() + "/systemd/user/" + kUnit + suffix;
  }

  static std::string Systemctl(const std::vector<std::string>& arguments) {
    std::vector<std::string> all{"--user"};
    all.insert(all.end(), arguments.begin(), arguments.end());
    std::string output = ProcessRunner::Run("systemctl", all).Output;
    return output.substr(0, output.find('\n'));
  }

  std::unique_ptr<Testing::UserManager> manager_;
};

TEST_F(ScheduledTaskSystemd, RegisterReplaceDisableEnableDelete) {
  EXPECT_EQ(ScheduledTask::Query(kName), std::nullopt);
  EXPECT_FALSE(ScheduledTask::Delete(kName));

  ScheduledTask::Register(kName, "Keeps it up to date", "/bin/true", "update --scheduled",
                          minutes(15));
  EXPECT_EQ(ScheduledTask::Query(kName),
            (ScheduledTaskInfo{true, minutes(15), "/bin/true", "update --scheduled"}));
  EXPECT_EQ(Systemctl({"is-active", kUnit + ".timer"}), "active");
  EXPECT_EQ(Systemctl({"is-enabled", kUnit + ".timer"}), "enabled");

  ScheduledTask::Register(kName, "Keeps it up to date", "/bin/echo", "again", minutes(30));
  EXPECT_EQ(ScheduledTask::Query(kName),
            (ScheduledTaskInfo{true, minutes(30), "/bin/echo", "again"}));

  ScheduledTask::SetEnabled(kName, false);
  EXPECT_FALSE(ScheduledTask::Query(kName)->Enabled);
  EXPECT_EQ(Systemctl({"is-active", kUnit + ".timer"}), "inactive");
  ScheduledTask::SetEnabled(kName, true);
  EXPECT_TRUE(ScheduledTask::Query(kName)->Enabled);
  EXPECT_EQ(Systemctl({"is-active", kUnit + ".timer"}), "active");

  EXPECT_TRUE(ScheduledTask::Delete(kName));
  EXPECT_FALSE(Testing::Exists(UnitPath(".timer")));
  EXPECT_FALSE(Testing::Exists(UnitPath(".service")));
  EXPECT_EQ(ScheduledTask::Query(kName), std::nullopt);
  EXPECT_FALSE(ScheduledTask::Delete(kName));
}

TEST_F(ScheduledTaskSystemd, TheTimerRunsTheProgramEveryInterval) {
  Testing::TempFolder folder;
  const std::string runs = folder / "runs";
  ScheduledTask::Register(kName, "d", "/bin/sh", "-c 'echo ran >> \"" + runs + "\"'", seconds(1));
  auto deadline = std::chrono::steady_clock::now() + seconds(60);
  int count = 0;
  while (count < 2 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::ifstream file(runs);
    count = 0;
    for (std::string line; std::getline(file, line);) count += line == "ran";
  }
  EXPECT_GE(count, 2) << "the timer did not run the program twice";
  ScheduledTask::Delete(kName);
}

TEST_F(ScheduledTaskSystemd, FailuresCarrySystemctlsText) {
  try {
    ScheduledTask::SetEnabled(kName, true);
    FAIL() << "enabled a task that does not exist";
  } catch (const Core::InvalidOperationError& error) {
    const std::string prefix = "cannot enable the scheduled task '" + kName + "': ";
    EXPECT_EQ(std::string(error.what()).substr(0, prefix.size()), prefix);
    EXPECT_GT(std::string(error.what()).size(), prefix.size());
  }
}

// No manager to talk to: the query finds nothing and a registration fails
// with systemctl's text, leaving no unit files behind.
TEST(ScheduledTaskPosix, WithoutAUserManager) {
  Testing::TempFolder runtime;
  Testing::TempFolder config;
  Testing::ScopedEnvironment runtime_variable("XDG_RUNTIME_DIR", runtime.Path());
  Testing::ScopedEnvironment config_variable("XDG_CONFIG_HOME", config.Path());
  Testing::ScopedEnvironment bus("DBUS_SESSION_BUS_ADDRESS", std::nullopt);
  EXPECT_EQ(ScheduledTask::Query(kName), std::nullopt);
  try {
    ScheduledTask::Register(kName, "d", "/bin/true", "", minutes(15));
    FAIL() << "registered without a manager";
  } catch (const Core::InvalidOperationError& error) {
    const std::string prefix = "cannot create the scheduled task '" + kName + "': ";
    EXPECT_EQ(std::string(error.what()).substr(0, prefix.size()), prefix);
  }
  EXPECT_FALSE(Testing::Exists(config / ("systemd/user/" + kUnit + ".timer")));
  EXPECT_FALSE(Testing::Exists(config / ("systemd/user/" + kUnit + ".service")));
}

TEST(ScheduledTaskPosix, WithoutSystemctlNoTaskOperationStarts) {
  Testing::TempFolder empty;
  Testing::ScopedEnvironment path("PATH", empty.Path());
  for (auto operation :
       {+[] { ScheduledTask::Query(kName); }, +[] { ScheduledTask::SetEnabled(kName, false); }}) {
    try {
      operation();
      FAIL() << "ran without systemctl";
    } catch (const Core::InvalidOperationError& error) {
      EXPECT_STREQ(error.what(), "cannot start systemctl");
    }
  }
}

}  // namespace
}  // namespace Kest::Windows

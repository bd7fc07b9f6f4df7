// The scheduled task against a real systemd user manager (see
// support/user_manager.h); skipped, with the reason, where none can run.

#include "windows/scheduled_task.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "base/errors.h"
#include "posix/support/user_manager.h"
#include "posix/systemd_units.h"
#include "support/platform.h"
#include "support/temp_folder.h"
#include "windows/file_system.h"
#include "windows/process_runner.h"

namespace Kest::Windows {
namespace {

using std::chrono::minutes;
using std::chrono::seconds;

// Blanks and both kinds of quotes, as KEST_TASK_NAME may hold them.
const std::string kName = "kest test 'q' \"x\"";
const std::string kUnit = "kest-test-q-x-";

std::string Text(const std::string& path) {
  auto bytes = Testing::ReadBytes(path);
  return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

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

  // systemd's own verdict on the unit files written; empty when it has none.
  std::string Verify() const {
    ProcessResult result = ProcessRunner::Run(
        "systemd-analyze", {"--user", "verify", UnitPath(".service"), UnitPath(".timer")});
    return result.ExitCode == 0 ? "" : result.Output + result.Error;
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
  EXPECT_EQ(Verify(), "");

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

// systemd refuses quotes and backslashes in a program name and keeps "$$"
// there; the service runs the program from any folder, with the variables
// the task was registered with, whatever their values hold. Each case has a task of its own and
// waits for the run's record, not for the job: on a busy machine the manager may take long to
// settle a finished run, and a start of the same unit would queue behind it.
TEST_F(ScheduledTaskSystemd, TheServiceRunsTheProgramWhateverItsFolderHolds) {
  Testing::TempFolder temp;
  int case_number = 0;
  for (std::string odd : {"'", "\"", "\\", "$", "$$HOME", "%", "%n", ";", " ", "`", "\xc3\xa9",
                          "\n", "\t", "\\x41"}) {
    SCOPED_TRACE(odd);
    const std::string name = kName + " " + std::to_string(++case_number);
    const std::string unit = SystemdUnits::UnitName(name);
    const std::string folder = temp / ("a" + odd + "b");
    FileSystem::CreateFolders(folder);
    const std::string program = folder + "/kest";
    const std::string runs = temp / ("runs" + std::to_string(case_number));
    // Written under another name and moved, so the record is whole once seen.
    Testing::WriteBytes(program, "#!/bin/sh\nprintf '%s|%s' \"$*\" \"$KEST_INDEX\" > '" + runs +
                                     ".partial' && mv '" + runs + ".partial' '" + runs + "'\n");
    chmod(program.c_str(), 0755);
    ScheduledTask::Register(name, "d", program, "update --scheduled", minutes(15),
                            {{"KEST_INDEX", folder + "/index.db"}});
    const std::string units = manager_->ConfigHome() + "/systemd/user/" + unit;
    ProcessResult verified = ProcessRunner::Run(
        "systemd-analyze", {"--user", "verify", units + ".service", units + ".timer"});
    EXPECT_EQ(verified.ExitCode, 0) << verified.Output << verified.Error;
    EXPECT_EQ(ScheduledTask::Query(name),
              (ScheduledTaskInfo{true, minutes(15), program, "update --scheduled"}));
    ProcessResult started =
        ProcessRunner::Run("systemctl", {"--user", "start", "--no-block", unit + ".service"});
    EXPECT_EQ(started.ExitCode, 0) << started.Error;
    // Until the record is there, or the service has failed without one (the
    // program could not be started), within a generous bound.
    auto deadline = std::chrono::steady_clock::now() + minutes(5);
    while (!Testing::Exists(runs) && Systemctl({"is-failed", unit + ".service"}) != "failed" &&
           std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_EQ(Testing::Exists(runs) ? Text(runs) : "no run",
              "update --scheduled|" + folder + "/index.db");
    EXPECT_TRUE(ScheduledTask::Delete(name));
  }
}

// kest wrote the unit files, so they go even when no manager answers; the
// timer then never starts again.
TEST_F(ScheduledTaskSystemd, DeleteRemovesTheUnitsWhenTheManagerCannotBeReached) {
  ScheduledTask::Register(kName, "d", "/bin/true", "", minutes(15));
  ASSERT_TRUE(Testing::Exists(UnitPath(".timer")));
  Testing::TempFolder elsewhere;
  Testing::ScopedEnvironment runtime("XDG_RUNTIME_DIR", elsewhere.Path());
  EXPECT_TRUE(ScheduledTask::Query(kName)->Enabled);
  EXPECT_TRUE(ScheduledTask::Delete(kName));
  for (const std::string& path :
       {UnitPath(".timer"), UnitPath(".service"),
        manager_->ConfigHome() + "/systemd/user/timers.target.wants/" + kUnit + ".timer"}) {
    EXPECT_FALSE(Testing::Exists(path)) << path;
  }
  EXPECT_EQ(ScheduledTask::Query(kName), std::nullopt);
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

// Without systemctl there is no task: nothing to find or to delete but the
// files kest wrote, and nothing to register.
TEST(ScheduledTaskPosix, WithoutSystemctlThereIsNoTask) {
  Testing::TempFolder empty;
  Testing::TempFolder config;
  Testing::ScopedEnvironment path("PATH", empty.Path());
  Testing::ScopedEnvironment config_variable("XDG_CONFIG_HOME", config.Path());
  EXPECT_EQ(ScheduledTask::Query(kName), std::nullopt);
  EXPECT_FALSE(ScheduledTask::Delete(kName));
  for (auto operation : {+[] { ScheduledTask::Register(kName, "d", "/bin/true", "", minutes(1)); },
                         +[] { ScheduledTask::SetEnabled(kName, false); }}) {
    try {
      operation();
      FAIL() << "ran without systemctl";
    } catch (const ScheduledTask::Unavailable& error) {
      EXPECT_STREQ(error.what(),
                   "scheduling needs a systemd user manager, and systemctl was not found");
    }
  }
  const std::string units = config / "systemd/user/";
  EXPECT_FALSE(Testing::Exists(units + kUnit + ".timer"));

  // Units left from a machine that had systemd still go.
  FileSystem::CreateFolders(units);
  Testing::WriteBytes(units + kUnit + ".timer", SystemdUnits::TimerText("d", minutes(15)));
  Testing::WriteBytes(units + kUnit + ".service", SystemdUnits::ServiceText("d", "/bin/true", ""));
  EXPECT_EQ(ScheduledTask::Query(kName), (ScheduledTaskInfo{false, minutes(15), "/bin/true", ""}));
  EXPECT_TRUE(ScheduledTask::Delete(kName));
  EXPECT_FALSE(Testing::Exists(units + kUnit + ".timer"));
  EXPECT_FALSE(Testing::Exists(units + kUnit + ".service"));
}

// The temporary name beside a unit is the writer's own, so a leftover (or a
// second kest at work) never stands in its way; a unit file that cannot be
// written fails the registration in words.
TEST(ScheduledTaskPosix, UnitFilesAreWrittenUnderNamesOfTheirOwn) {
  Testing::TempFolder runtime;
  Testing::TempFolder config;
  Testing::ScopedEnvironment runtime_variable("XDG_RUNTIME_DIR", runtime.Path());
  Testing::ScopedEnvironment config_variable("XDG_CONFIG_HOME", config.Path());
  const std::string units = config / "systemd/user/";
  FileSystem::CreateFolders(units + kUnit + ".service.partial");
  try {
    ScheduledTask::Register(kName, "d", "/bin/true", "", minutes(15));
  } catch (const Core::InvalidOperationError& error) {
    // No manager here: systemctl's own failure, after the files were written.
    EXPECT_EQ(std::string(error.what()).find("cannot create the scheduled task"), 0u);
  }
  EXPECT_TRUE(FileSystem::IsFolder(units + kUnit + ".service.partial"));

  FileSystem::CreateFolders(units + kUnit + ".timer");
  try {
    ScheduledTask::Register(kName, "d", "/bin/true", "", minutes(15));
    FAIL() << "registered over a folder";
  } catch (const Core::InvalidOperationError& error) {
    EXPECT_EQ(std::string(error.what()), "cannot create the scheduled task '" + kName +
                                             "': cannot write " + units + kUnit +
                                             ".timer: is a directory");
  }
}

// A unit's file and the temporary file it is written through must fit a
// file name: up to that length a name is a task like any other, beyond it
// no task can exist and registering is refused in words.
TEST(ScheduledTaskPosix, TaskNamesUpToTheLongestUnitFileName) {
  Testing::TempFolder runtime;
  Testing::TempFolder config;
  Testing::ScopedEnvironment runtime_variable("XDG_RUNTIME_DIR", runtime.Path());
  Testing::ScopedEnvironment config_variable("XDG_CONFIG_HOME", config.Path());
  for (size_t length : {235, 236, 240, 247, 248, 255, 256, 300}) {
    SCOPED_TRACE(length);
    const std::string name(length, 'k');
    EXPECT_EQ(ScheduledTask::Query(name), std::nullopt);
    EXPECT_FALSE(ScheduledTask::Delete(name));
    try {
      ScheduledTask::Register(name, "d", "/bin/true", "", minutes(15));
      FAIL() << "registered without a manager";
    } catch (const Core::InvalidOperationError& error) {
      const std::string prefix = "cannot create the scheduled task '" + name + "': ";
      const std::string too_long = prefix + "the name is too long for a systemd unit (" +
                                   std::to_string(length) + " characters, at most 235)";
      if (length <= 235) {
        // Written, then refused by the missing manager and taken back.
        EXPECT_EQ(std::string(error.what()).substr(0, prefix.size()), prefix);
        EXPECT_NE(std::string(error.what()), too_long);
        EXPECT_FALSE(Testing::Exists(config / ("systemd/user/" + name + ".service")));
      } else {
        EXPECT_EQ(std::string(error.what()), too_long);
      }
    }
  }
}

}  // namespace
}  // namespace Kest::Windows

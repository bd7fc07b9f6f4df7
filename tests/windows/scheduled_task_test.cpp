// The scheduled task through the real schtasks.exe. Wine's schtasks neither
// creates a task from a definition nor answers a query with one; what needs
// those is skipped there, with the reason.

#include "windows/scheduled_task.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <variant>

#include "base/errors.h"
#include "windows/interop/wide.h"

namespace Kest::Windows {
namespace {

// The first test registers, changes and finally deletes a task under this name.
const std::string kName = "kest test task";

// The definition files left in the temporary folder.
int DefinitionFiles() {
  wchar_t folder[MAX_PATH + 1];
  GetTempPathW(MAX_PATH + 1, folder);
  std::wstring pattern = std::wstring(folder) + L"kest-task-*.xml";
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW(pattern.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return 0;
  // FindFirstFileW has already returned the first match, so counting starts at one.
  int count = 1;
  while (FindNextFileW(search, &found)) ++count;
  FindClose(search);
  return count;
}

// The task's settings, or the reason this schtasks cannot give them.
std::variant<std::optional<ScheduledTaskInfo>, std::string> TryQuery(const std::string& name) {
  try {
    // A query that schtasks cannot answer arrives as InvalidOperationError and is turned into the
    // skip reason. An absent task arrives as an empty optional instead.
    return ScheduledTask::Query(name);
  } catch (const Core::InvalidOperationError& error) {
    return std::string("schtasks answers a query without a task definition (as Wine's does): ") +
           error.what();
  }
}

TEST(ScheduledTaskWindows, RegisterLeavesNoDefinitionFileAndReadsBack) {
  const int before = DefinitionFiles();
  // Shell and XML metacharacters and both kinds of quote appear in the second argument and in the
  // command arguments. The query below checks that they reach the task unchanged.
  const std::string tricky = "a & b <c> \"d\" 'e'";
  try {
    ScheduledTask::Register(kName, tricky, "C:\\Windows\\System32\\cmd.exe", "/c rem " + tricky,
                            std::chrono::minutes(15));
  } catch (const Core::InvalidOperationError& error) {
    // Even a failed registration must remove its definition file before it throws.
    EXPECT_EQ(DefinitionFiles(), before);
    GTEST_SKIP() << "schtasks cannot create a task from a definition here (nor can Wine's): "
                 << error.what();
  }
  EXPECT_EQ(DefinitionFiles(), before);

  auto queried = TryQuery(kName);
  if (auto* reason = std::get_if<std::string>(&queried)) {
    // The task was created, so it is deleted through the raw tool before the test skips.
    ScheduledTask::Run({"/Delete", "/TN", kName, "/F"});
    GTEST_SKIP() << *reason;
  }
  // Expects the task to be enabled, with a 15-minute interval, and with the program and arguments
  // exactly as they were registered.
  EXPECT_EQ(std::get<0>(queried),
            (ScheduledTaskInfo{true, std::chrono::minutes(15), "C:\\Windows\\System32\\cmd.exe",
                               "/c rem " + tricky}));
  // Registering an existing name replaces its settings, as the 30-minute interval read back on the
  // next line shows.
  ScheduledTask::Register(kName, "d", "C:\\Windows\\System32\\cmd.exe", "/c rem",
                          std::chrono::minutes(30));
  EXPECT_EQ(ScheduledTask::Query(kName)->Interval, std::chrono::minutes(30));
  ScheduledTask::SetEnabled(kName, false);
  EXPECT_FALSE(ScheduledTask::Query(kName)->Enabled);
  ScheduledTask::SetEnabled(kName, true);
  EXPECT_TRUE(ScheduledTask::Query(kName)->Enabled);
  // Delete returns true only when it removed a task. The second call finds none and returns false.
  EXPECT_TRUE(ScheduledTask::Delete(kName));
  EXPECT_EQ(ScheduledTask::Query(kName), std::nullopt);
  EXPECT_FALSE(ScheduledTask::Delete(kName));
}

TEST(ScheduledTaskWindows, ChangingAMissingTaskFailsWithTheToolsText) {
  try {
    ScheduledTask::SetEnabled("kest no such task", false);
    FAIL() << "disabled a task that does not exist";
  } catch (const Core::InvalidOperationError& error) {
    const std::string prefix = "cannot disable the scheduled task 'kest no such task': ";
    // Only the prefix is fixed; the rest of the message is whatever text schtasks printed.
    EXPECT_EQ(std::string(error.what()).substr(0, prefix.size()), prefix);
  }
}

}  // namespace
}  // namespace Kest::Windows

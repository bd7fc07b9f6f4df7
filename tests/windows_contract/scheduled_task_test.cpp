/*
 * Checks ScheduledTask::Check, which returns a tool's standard output when it exited with 0 and no
 * signal. Otherwise it raises Core::InvalidOperationError made of the given context, a colon and
 * one line saying why. Also checks ScheduledTaskInfo::ToString.
 */
#include "windows/scheduled_task.h"

#include <gtest/gtest.h>

#include "base/errors.h"

namespace Kest::Windows {
namespace {

using std::chrono::hours;
using std::chrono::seconds;

// A tool that said nothing, or that a signal ended, is named with how it ended.
TEST(ScheduledTaskCheck, FailureCarriesTheToolsTextTrimmedOrHowItEnded) {
  // A ProcessResult is given as output, error, exit code, signal and program name.
  EXPECT_EQ(ScheduledTask::Check({"out", "err", 0, 0, "schtasks.exe"}, "m"), "out");
  struct Case {
    ProcessResult result;
    const char* message;
  };
  // Standard error wins over output when both hold text. The chosen text is trimmed, its blank
  // lines are dropped and the rest are joined with "; ". With no text the message says how the
  // tool ended, and a signal wins over any text. 0xC000013A is shown in hex.
  const Case cases[] = {
      {{"out", "  ERROR: Access is denied.\r\n", 1, 0, "schtasks.exe"},
       "cannot create the scheduled task 'x': ERROR: Access is denied."},
      {{"\n  only output \n", "", 5, 0, "systemctl"},
       "cannot create the scheduled task 'x': only output"},
      // A failure is one line, whatever the tool's answer holds.
      {{"", "Failed to enable unit:\r\n  Unit x.timer not found.\n\nSee the log.\n", 1, 0,
        "systemctl"},
       "cannot create the scheduled task 'x': Failed to enable unit:; Unit x.timer not found.; See "
       "the log."},
      {{"", "", 1, 0, "systemctl"},
       "cannot create the scheduled task 'x': systemctl exited with code 1"},
      // What it wrote before a signal ended it is not why it failed.
      {{"", "Created symlink a.\n", 130, 2, "systemctl"},
       "cannot create the scheduled task 'x': systemctl was ended by signal 2"},
      {{" \r\n", "\n", 130, 2, "systemctl"},
       "cannot create the scheduled task 'x': systemctl was ended by signal 2"},
      {{"", "", static_cast<int>(0xC000013Au), 0, "schtasks.exe"},
       "cannot create the scheduled task 'x': schtasks.exe exited with code 0xC000013A"},
  };
  for (const Case& c : cases) {
    try {
      ScheduledTask::Check(c.result, "cannot create the scheduled task 'x'");
      FAIL() << "no error";
    } catch (const Core::InvalidOperationError& error) {
      EXPECT_STREQ(error.what(), c.message);
    }
  }
}

TEST(ScheduledTaskInfo, TextNamesEveryField) {
  EXPECT_EQ(
      (ScheduledTaskInfo{false, hours(26) + seconds(5), "c", "a b"}.ToString()),
      "ScheduledTaskInfo { Enabled = False, Interval = 1.02:00:05, Command = c, Arguments = a b }");
  EXPECT_EQ((ScheduledTaskInfo{true, std::nullopt, std::nullopt, std::nullopt}.ToString()),
            "ScheduledTaskInfo { Enabled = True, Interval = , Command = , Arguments =  }");
}

}  // namespace
}  // namespace Kest::Windows

/*
 * Tests UpdateCommand's output. Summary writes one line per volume, naming how the volume was
 * updated. Lines builds the terminal output of a whole run. LogEntry builds the scheduled log
 * record. RunCases pairs sample results with both expected outputs. A last test runs both entry
 * points with no index and checks the exit codes, messages and log record, and that no index file
 * appears.
 */
#include "cli/update_command.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <stop_token>
#include <string>
#include <vector>

#include "core/update/update_log.h"
#include "support/platform.h"
#include "support/temp_folder.h"

namespace Kest::Cli {
namespace {

using namespace std::chrono_literals;
using Core::Update::ChangeCounts;
using Core::Update::UpdateLogEntry;
using Core::Update::VolumeUpdateResult;
using Windows::JournalAccessMode;

// Journal and Rescan set either a journal mode or a rescan reason. Which one is set decides the
// "via" part of the summary.
VolumeUpdateResult Journal(std::string mount, JournalAccessMode mode, ChangeCounts counts,
                           std::chrono::nanoseconds elapsed) {
  VolumeUpdateResult result;
  result.MountPoint = std::move(mount);
  result.JournalMode = mode;
  result.Counts = counts;
  result.Elapsed = elapsed;
  result.Notes = std::vector<std::string>{};
  return result;
}

VolumeUpdateResult Rescan(std::string mount, std::string reason, ChangeCounts counts,
                          std::chrono::nanoseconds elapsed) {
  VolumeUpdateResult result;
  result.MountPoint = std::move(mount);
  result.RescanReason = std::move(reason);
  result.Counts = counts;
  result.Elapsed = elapsed;
  result.Notes = std::vector<std::string>{};
  return result;
}

// Only this text is given: the terminal line adds "kest: volume " before it and "; skipped" after
// it, and the log detail adds the same without "kest: ".
VolumeUpdateResult Unavailable(std::string roots) {
  VolumeUpdateResult result;
  result.MountPoint = "E:\\photos";
  result.Unavailable = "not available (roots: " + roots + ")";
  return result;
}

TEST(UpdateCommandTest, SummaryNamesTheMethodAndShowsMovesOnlyWhenThereAreAny) {
  struct Case {
    VolumeUpdateResult result;
    std::string summary;
  };
  // Moves appear only when non-zero, and "(unprivileged)" marks the weaker journal mode. Times
  // under a second print as whole ms. Up to a minute they print as seconds with one decimal.
  // Beyond that they print as minutes and zero-padded seconds: 61.5s is "1m 01s".
  const std::vector<Case> cases = {
      {Journal("C:\\", JournalAccessMode::Privileged, {.Added = 3, .Changed = 12, .Moved = 2},
               1200ms),
       "C:\\ via USN Journal: 3 added, 12 changed, 0 removed, 2 moved in 1.2s"},
      {Journal("C:\\", JournalAccessMode::Unprivileged, {.Changed = 3}, 400ms),
       "C:\\ via USN Journal (unprivileged): 0 added, 3 changed, 0 removed in 400 ms"},
      {Rescan("D:\\", "the USN Journal was reset or overwritten since the last update",
              {.Added = 40, .Removed = 5}, 8400ms),
       "D:\\ via rescan (the USN Journal was reset or overwritten since the last update): "
       "40 added, 0 changed, 5 removed in 8.4s"},
      {Rescan("/", "ext4 has no USN Journal",
              {.Added = 12345, .Changed = 1000, .Moved = 1, .Removed = 999}, 61500ms),
       "/ via rescan (ext4 has no USN Journal): 12,345 added, 1,000 changed, 999 removed, "
       "1 moved in 1m 01s"},
  };
  for (const Case& c : cases) EXPECT_EQ(UpdateCommand::Summary(c.result), c.summary) << c.result;
}

VolumeUpdateResult WithRemarks(VolumeUpdateResult result, std::vector<std::string> notes,
                               std::vector<std::string> warnings) {
  result.Notes = std::move(notes);
  result.Warnings = std::move(warnings);
  return result;
}

// One run's results, with what the terminal shows and what the log records.
struct RunCase {
  std::string name;
  std::vector<VolumeUpdateResult> results;
  std::string lines;
  UpdateLogEntry entry;
};

// Five sample runs: no roots, one volume, remarks, one volume unavailable, every volume
// unavailable.
std::vector<RunCase> RunCases() {
  const auto started = std::chrono::local_days(std::chrono::year(2026) / 3 / 1) + 14h + 5min;
  const VolumeUpdateResult c =
      Journal("C:\\", JournalAccessMode::Privileged, {.Changed = 3}, 999ms);
  const std::string c_summary = "C:\\ via USN Journal: 0 added, 3 changed, 0 removed in 999 ms";
  const VolumeUpdateResult d = WithRemarks(
      Rescan("D:\\", "first update", {.Added = 1}, 2s), {"the journal position was recorded"},
      {"root folder D:\\old is missing; its files stay indexed until it's back or removed"});
  const std::string d_summary =
      "D:\\ via rescan (first update): 1 added, 0 changed, 0 removed in 2.0s";
  // Remarks are printed after every summary, indented by two spaces. In the log the summaries join
  // with "; " and the remarks become details without the indent. An unavailable volume makes the
  // run FAILED, and its terminal line keeps the results' order. With no volume available at all,
  // the summary reads "no volume available".
  return {
      {"no roots",
       {},
       "No roots registered yet. Add one with: kest add <path>\n",
       {started, "OK", "no roots registered yet", {}}},
      {"one volume", {c}, c_summary + "\n", {started, "OK", c_summary, {}}},
      {"notes and warnings",
       {c, d},
       c_summary + "\n" + d_summary + "\n" +
           "  note: the journal position was recorded\n"
           "  warning: root folder D:\\old is missing; its files stay indexed until it's back or "
           "removed\n",
       {started,
        "OK",
        c_summary + "; " + d_summary,
        {"note: the journal position was recorded",
         "warning: root folder D:\\old is missing; its files stay indexed until it's back or "
         "removed"}}},
      {"one volume unavailable",
       {Unavailable("E:\\photos"), c},
       "kest: volume not available (roots: E:\\photos); skipped\n" + c_summary + "\n",
       {started, "FAILED", c_summary, {"volume not available (roots: E:\\photos); skipped"}}},
      {"every volume unavailable",
       {Unavailable("E:\\photos, E:\\music")},
       "kest: volume not available (roots: E:\\photos, E:\\music); skipped\n",
       {started,
        "FAILED",
        "no volume available",
        {"volume not available (roots: E:\\photos, E:\\music); skipped"}}},
  };
}

TEST(UpdateCommandTest, InteractiveLinesAndScheduledEntryOfARun) {
  for (const RunCase& c : RunCases()) {
    SCOPED_TRACE(c.name);
    std::string lines;
    for (const std::string& line : UpdateCommand::Lines(c.results)) lines += line + "\n";
    EXPECT_EQ(lines, c.lines);
    // LogEntry takes the run's start time and must equal the whole expected entry: time, status,
    // summary and details.
    EXPECT_EQ(UpdateCommand::LogEntry(c.entry.Time, c.results), c.entry);
  }
}

TEST(UpdateCommandTest, WithoutAnIndexNothingIsCreatedAndEachModeSaysSo) {
  Testing::TempFolder folder;
  Testing::ScopedEnvironment index("KEST_INDEX", folder / "index.db");
  testing::internal::CaptureStderr();
  // The interactive run treats a missing index as an error and exits with 2.
  EXPECT_EQ(UpdateCommand::RunAsync(false, std::stop_token()), 2);
  std::string err = testing::internal::GetCapturedStderr();
  std::erase(err, '\r');
  EXPECT_EQ(err, "kest: no roots registered yet. Add one with: kest add <path>\n");
  EXPECT_FALSE(Testing::Exists(folder / "index.db"));

  // The scheduled run exits with 0 instead and records a SKIP whose summary differs from the
  // interactive message.
  EXPECT_EQ(UpdateCommand::RunScheduledAsync(std::stop_token()), 0);
  // Up to ten of the newest entries at the default log path are read back; only this run's SKIP is
  // expected.
  const std::vector<UpdateLogEntry> logged =
      Core::Update::UpdateLog(Core::Update::UpdateLog::DefaultPath(),
                              Core::Update::UpdateLog::kDefaultMaxBytes)
          .ReadLast(10, false);
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_EQ(logged[0].Status, "SKIP");
  EXPECT_EQ(logged[0].Summary, "no roots registered yet (kest add <path>)");
  EXPECT_TRUE(logged[0].Details.empty());
  EXPECT_FALSE(Testing::Exists(folder / "index.db"));
}

}  // namespace
}  // namespace Kest::Cli

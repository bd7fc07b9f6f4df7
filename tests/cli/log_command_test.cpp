/*
 * Runs LogCommand::Run against an update log in a temporary folder, once before any entry exists
 * and again after three runs are appended. Each run compares the exit code, stdout and stderr for
 * combinations of count, errors-only and path-only. KEST_INDEX points the index into that folder,
 * and the expected path shows that the default log sits beside it.
 */
#include "cli/log_command.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "core/update/update_log.h"
#include "support/platform.h"
#include "support/temp_folder.h"
#include "windows/path_util.h"

namespace Kest::Cli {
namespace {

using namespace std::chrono_literals;
using Core::Update::UpdateLog;
using Core::Update::UpdateLogEntry;

struct Outcome {
  int code;
  std::string out;
  std::string err;
};

// Both streams with line ends as LF, so one expectation serves both lanes.
Outcome RunLog(int count, bool errors_only, bool path_only) {
  // Run writes to the process's real streams, so gtest's capture of stdout and stderr is used
  // instead of passed-in streams.
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  const int code = LogCommand::Run(count, errors_only, path_only);
  Outcome outcome{code, testing::internal::GetCapturedStdout(),
                  testing::internal::GetCapturedStderr()};
  // Dropping CR turns CRLF line ends into LF.
  std::erase(outcome.out, '\r');
  std::erase(outcome.err, '\r');
  return outcome;
}

TEST(LogCommandTest, PrintsTheLastRunsOrSaysThatThereAreNone) {
  Testing::TempFolder folder;
  Testing::ScopedEnvironment index("KEST_INDEX", folder / "index.db");
  const std::string log_path = Windows::PathUtil::FullPath(folder / "update.log");
  const auto day = std::chrono::local_days(std::chrono::year(2026) / 3 / 1);
  // Three entries an hour apart, oldest first. The failed one and the warned one each carry one
  // detail line, printed indented under their entry.
  const std::vector<UpdateLogEntry> runs = {
      {day + 14h, "OK", "/ via rescan (x): 1 added, 0 changed, 0 removed in 5 ms", {}},
      {day + 15h, "FAILED", "database is locked", {"SqliteError"}},
      {day + 16h, "OK", "no roots registered yet", {"warning: w"}},
  };
  const std::string ok =
      "2026-03-01 14:00:00  OK      / via rescan (x): 1 added, 0 changed, 0 "
      "removed in 5 ms\n";
  const std::string failed =
      "2026-03-01 15:00:00  FAILED  database is locked\n"
      "    SqliteError\n";
  const std::string warned =
      "2026-03-01 16:00:00  OK      no roots registered yet\n"
      "    warning: w\n";

  struct Case {
    int count;
    bool errors_only;
    bool path_only;
    Outcome empty;   // before any run is logged
    Outcome logged;  // after the three runs
  };
  // Count 2 keeps only the last two runs, and errors_only keeps only FAILED entries. Count 0 exits
  // 2 whether or not anything is logged. path_only prints the log path regardless of count, even
  // -1, and even before the log exists.
  const std::vector<Case> cases = {
      {20,
       false,
       false,
       {0, "", "No scheduled updates logged yet. Turn them on with: kest schedule\n"},
       {0, ok + failed + warned, ""}},
      {2,
       false,
       false,
       {0, "", "No scheduled updates logged yet. Turn them on with: kest schedule\n"},
       {0, failed + warned, ""}},
      {20, true, false, {0, "", "No failed runs logged.\n"}, {0, failed, ""}},
      {0,
       false,
       false,
       {2, "", "kest: --count must be at least 1\n"},
       {2, "", "kest: --count must be at least 1\n"}},
      {-1, true, true, {0, log_path + "\n", ""}, {0, log_path + "\n", ""}},
  };
  const auto check = [&](bool logged) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << (logged ? "logged" : "empty") << ", count " << c.count
                                      << ", errors " << c.errors_only << ", path " << c.path_only);
      const Outcome expected = logged ? c.logged : c.empty;
      const Outcome outcome = RunLog(c.count, c.errors_only, c.path_only);
      EXPECT_EQ(outcome.code, expected.code);
      EXPECT_EQ(outcome.out, expected.out);
      EXPECT_EQ(outcome.err, expected.err);
    }
  };
  check(false);
  // Appended at the default path, which is where Run reads.
  UpdateLog log(UpdateLog::DefaultPath(), UpdateLog::kDefaultMaxBytes);
  for (const UpdateLogEntry& run : runs) log.Append(run);
  check(true);
}

}  // namespace
}  // namespace Kest::Cli

/*
 * Checks the lines AddCommand::Report gives for each kind of add outcome. The cases are a root
 * already covered by another, a failed add, a one-file index, and a resumed index with merged
 * roots, an unreadable folder and no journal. Each case's expected text is compared with the
 * report's lines, each ended with a newline.
 */
#include "cli/add_command.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace Kest::Cli {
namespace {

using namespace std::chrono_literals;
using Core::Indexing::RootIndexResult;
using Core::Roots::AddOutcome;
using Core::Roots::AddStatus;

// The expected last line when an outcome says the volume has no journal. It is kept apart so the
// long case can append it.
constexpr const char* kNote =
    "  Note: this volume has no USN Journal, so `kest update` will rescan this root instead of "
    "reading changes.\n";

// The report's lines, each ended as the progress line ends them.
std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

// Builds an Indexed outcome for "C:\\src\\" with a trailing backslash, whose root "C:\\src" is
// what the expected lines show. By default it is a fresh, unresumed index on a volume with a
// journal.
AddOutcome Indexed(RootIndexResult result, std::vector<std::string> merged = {},
                   bool resumed = false, bool has_journal = true) {
  return {"C:\\src\\", AddStatus::Indexed, "C:\\src", {}, result, merged, resumed, has_journal};
}

TEST(AddCommandTest, ReportLinesForEachOutcome) {
  RootIndexResult full;
  full.Indexed = 3177;
  // 43,200,000 / 1,048,576 = 41.199..., which the report shows as "41.2 MB".
  full.Bytes = 43'200'000;
  full.Unchanged = 1200;
  full.Skipped = 212;
  full.Removed = 5;
  full.InaccessibleDirectories = 1;
  full.Elapsed = 6300ms;
  full.Added = 99;  // never shown
  RootIndexResult one;
  one.Indexed = 1;
  one.Bytes = 512;
  one.Elapsed = 5ms;

  struct Case {
    AddOutcome outcome;
    std::string lines;
  };
  // The resumed case expects "Finished" where the fresh one expects "Added". has_journal false
  // adds kNote. One file is singular, while the one unreadable folder still reads "1 folders".
  for (const Case& c : std::vector<Case>{
           {{"C:\\src\\lib",
             AddStatus::AlreadyCovered,
             "C:\\src",
             "already covered by C:\\src",
             {},
             {},
             false,
             true},
            "C:\\src\\lib: already covered by C:\\src; nothing to do\n"},
           {{"D:\\nope", AddStatus::Failed, "D:\\nope", "folder not found", {}, {}, false, true},
            "kest: D:\\nope: folder not found\n"},
           {Indexed(one), "Added C:\\src: 1 file (512 B) indexed in 5 ms\n"},
           {Indexed(full, {"C:\\src\\a", "C:\\src\\b"}, true, false),
            "Finished C:\\src: 3,177 files (41.2 MB) indexed, 1,200 unchanged, 212 by name only, "
            "5 removed in 6.3s\n"
            "  Merged roots now inside it: C:\\src\\a, C:\\src\\b\n"
            "  1 folders could not be read (access denied or removed) and were skipped\n" +
                std::string(kNote)},
       }) {
    // Streaming c.outcome prints the failing case, which needs AddOutcome to be printable.
    EXPECT_EQ(Joined(AddCommand::Report(c.outcome)), c.lines) << c.outcome;
  }
}

}  // namespace
}  // namespace Kest::Cli

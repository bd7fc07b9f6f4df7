/*
 * Tests the text StatusCommand builds. FilesLine totals files and roots. VolumeLines lists a
 * volume's roots and its stored journal position. UpdatePath says how a volume would be updated.
 * Run, with no index present, prints only where the index would be, without creating it.
 */
#include "cli/status_command.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/platform.h"
#include "support/temp_folder.h"

namespace Kest::Cli {
namespace {

using Core::Storage::RootRecord;
using Core::Storage::VolumeRecord;

TEST(StatusCommandTest, FilesLineCountsRootsAndNamesOnlyFilesWhenThereAreAny) {
  struct Case {
    int64_t files;
    int64_t name_only;
    size_t roots;
    std::string line;
  };
  // The name-only part is left out when it is zero, "root" is singular only for one, and every
  // count is grouped with commas.
  const std::vector<Case> cases = {
      {48211, 3907, 3, "Files:   48,211 with searchable text, 3,907 more by name only, in 3 roots"},
      {1, 0, 1, "Files:   1 with searchable text, in 1 root"},
      {0, 0, 0, "Files:   0 with searchable text, in 0 roots"},
      {0, 1, 1234, "Files:   0 with searchable text, 1 more by name only, in 1,234 roots"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(StatusCommand::FilesLine(c.files, c.name_only, c.roots), c.line) << c.line;
  }
}

RootRecord Root(std::string path, bool ready) {
  RootRecord root;
  root.Path = std::move(path);
  root.IsReady = ready;
  return root;
}

TEST(StatusCommandTest, VolumeLinesListTheRootsAndTheStoredJournalPosition) {
  // A VolumeRecord here holds an id, the volume name, an optional journal id and an optional
  // position.
  const std::string guid = "\\\\?\\Volume{0b5c}\\";
  struct Case {
    VolumeRecord volume;
    std::vector<RootRecord> roots;
    std::string roots_line;
    std::string journal_line;
  };
  // The journal id prints as 0x and 16 zero-padded hex digits. An id without a position prints
  // nothing after "position ". With no id and no position the line reads "no position recorded".
  // Not-ready roots are marked "(interrupted)".
  const std::vector<Case> cases = {
      {{1, guid, std::nullopt, std::nullopt},
       {Root("C:\\src", true)},
       "  Roots:   C:\\src",
       "  Journal: no position recorded"},
      {{1, guid, 0x1d9a2b3c4d5e6f70, 123456789},
       {Root("C:\\src", true), Root("C:\\notes", false)},
       "  Roots:   C:\\src, C:\\notes (interrupted)",
       "  Journal: id 0x1d9a2b3c4d5e6f70, position 123456789"},
      {{1, guid, 0xff, std::nullopt},
       {Root("/home/me", false)},
       "  Roots:   /home/me (interrupted)",
       "  Journal: id 0x00000000000000ff, position "},
      {{1, guid, 0xffffffffffffffff, 0},
       {Root("/a", true)},
       "  Roots:   /a",
       "  Journal: id 0xffffffffffffffff, position 0"},
  };
  for (const Case& c : cases) {
    // Each volume gives four lines, led by an empty line that separates it from the one before.
    EXPECT_EQ(StatusCommand::VolumeLines(c.volume, c.roots),
              (std::vector<std::string>{"", "Volume " + guid, c.roots_line, c.journal_line}))
        << c.volume;
  }
}

TEST(StatusCommandTest, UpdatePathWithoutRootFoldersAndWithoutAJournal) {
  Testing::TempFolder temp;
  Testing::WriteBytes(temp / "now a file", "x");
  const VolumeRecord volume{1, "g", 7, 8};
  // Neither root is a usable folder, one being gone and the other a file, so the volume counts as
  // unavailable.
  EXPECT_EQ(StatusCommand::UpdatePath({Root(temp / "gone", true), Root(temp / "now a file", true)},
                                      volume),
            "volume not available (roots missing)");
  // KEST_TEST_LANE picks checks that hold only on that platform's file systems.
  if (std::string(KEST_TEST_LANE) == "linux") {
    // No file system here has a change journal.
    const std::string path = StatusCommand::UpdatePath({Root(temp.Path(), true)}, volume);
    EXPECT_TRUE(path.starts_with("rescan only: ")) << path;
    EXPECT_TRUE(path.ends_with(" has no USN Journal")) << path;
  }
}

TEST(StatusCommandTest, WithoutAnIndexOnlyItsPathAndHowToMakeOne) {
  Testing::TempFolder folder;
  const std::string path = folder / "index.db";
  Testing::ScopedEnvironment index("KEST_INDEX", path);
  testing::internal::CaptureStdout();
  EXPECT_EQ(StatusCommand::Run(), 0);
  std::string out = testing::internal::GetCapturedStdout();
  std::erase(out, '\r');
  // With no index file, Run prints its path and how to make one, returns 0, and creates nothing.
  EXPECT_EQ(out, "Index:   " + path + "\n         (not created yet; run `kest add <path>`)\n");
  EXPECT_FALSE(Testing::Exists(path));
}

}  // namespace
}  // namespace Kest::Cli

// The change journal of the system drive. Wine keeps none, so the paths that
// read a real journal run only on Windows; Wine's own answer is checked.

#include "windows/usn_journal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>

#include "system_volumes.h"
#include "windows/system_error.h"
#include "windows/volume_info.h"

namespace Kest::Windows {
namespace {

namespace fs = std::filesystem;

// The mount point of the volume that holds the temporary folder, where the tests create their
// probe file.
std::string TempMountPoint() {
  return VolumeInfo::ForPath(fs::temp_directory_path().string()).MountPoint;
}

TEST(UsnJournalWindows, WineAnswersThatThereIsNoJournal) {
  if (!Testing::RunningUnderWine()) GTEST_SKIP() << "checks Wine's answer only";
  // Under Wine, having no journal is a normal answer: QueryPosition gives nullopt, and TryOpen
  // gives a message rather than throwing.
  EXPECT_EQ(UsnJournal::QueryPosition("C:\\"), std::nullopt);
  UsnJournalReader::OpenResult open = UsnJournalReader::TryOpen("C:\\");
  ASSERT_TRUE(std::holds_alternative<std::string>(open));
  EXPECT_EQ(std::get<std::string>(open), "this volume has no active USN Journal");
}

TEST(UsnJournalWindows, AMissingVolumeIsReportedNotRaisedByTryOpen) {
  std::optional<std::string> drive = Testing::UnusedDriveRoot();
  // UnusedDriveRoot searches from Z down to D. If every one of those letters is taken, there is
  // nothing to test.
  if (!drive) GTEST_SKIP() << "every drive letter is in use";
  // TryOpen returns its failure as text, while QueryPosition below throws for the same drive.
  UsnJournalReader::OpenResult open = UsnJournalReader::TryOpen(*drive);
  ASSERT_TRUE(std::holds_alternative<std::string>(open));
  const std::string& error = std::get<std::string>(open);
  // The system's text, trimmed and without its period, then the code.
  EXPECT_TRUE(std::regex_match(error, std::regex(R"(\S(.*[^.\s])? \(error [1-9][0-9]*\))")))
      << error;
  try {
    UsnJournal::QueryPosition(*drive);
    ADD_FAILURE() << "no error";
  } catch (const SystemError& e) {
    EXPECT_EQ(std::string(e.what()), "cannot open " + *drive);
    // Only a nonzero code is required, since which code is returned depends on the system.
    EXPECT_NE(e.Code(), 0);
  }
}

TEST(UsnJournalWindows, QueryPositionOnNtfs) {
  if (Testing::RunningUnderWine()) GTEST_SKIP() << Testing::kWineHasNoJournal;
  VolumeInfo volume = VolumeInfo::ForPath(fs::temp_directory_path().string());
  if (!volume.SupportsUsnJournal()) GTEST_SKIP() << volume.FileSystem << " has no journal";
  std::optional<JournalPosition> position = UsnJournal::QueryPosition(volume.MountPoint);
  if (!position) GTEST_SKIP() << "the journal of " << volume.MountPoint << " is not active";
  // The first USN the journal still holds cannot lie past the next one to be written.
  EXPECT_LE(position->FirstUsn, position->NextUsn);
}

TEST(UsnJournalWindows, ReadsTheChangesMadeAfterOpening) {
  if (Testing::RunningUnderWine()) GTEST_SKIP() << Testing::kWineHasNoJournal;
  std::string mount_point = TempMountPoint();
  UsnJournalReader::OpenResult open = UsnJournalReader::TryOpen(mount_point);
  auto* reader = std::get_if<UsnJournalReader>(&open);
  if (!reader) {
    GTEST_SKIP() << "no readable journal on " << mount_point << ": " << std::get<std::string>(open);
  }
  // The position at opening marks the start of the range read below.
  const JournalPosition opened = reader->Position();

  fs::path file = fs::temp_directory_path() / "kest-journal-probe.txt";
  // Creating, writing and deleting the probe file adds records to the journal after
  // opened.NextUsn.
  std::ofstream(file) << "changed";
  fs::remove(file);
  std::optional<JournalPosition> after = UsnJournal::QueryPosition(mount_point);
  ASSERT_TRUE(after.has_value());
  // The same journal id shows the journal was not recreated between the two positions, so their
  // USNs can be compared.
  ASSERT_EQ(after->JournalId, opened.JournalId);

  std::vector<UsnRecord> records;
  // Reads the half-open range from opened.NextUsn up to, but not including, after->NextUsn. The
  // loop below checks the bounds record by record.
  JournalReadStatus status =
      reader->Read(opened.JournalId, opened.NextUsn, after->NextUsn,
                   [&](const UsnRecord& record) { records.push_back(record); }, {});
  EXPECT_EQ(status, JournalReadStatus::Done);
  ASSERT_FALSE(records.empty());
  for (size_t i = 0; i < records.size(); ++i) {
    EXPECT_GE(records[i].Usn, opened.NextUsn);
    EXPECT_LT(records[i].Usn, after->NextUsn);
    if (i > 0) {
      // USNs must strictly increase in the order the records are delivered.
      EXPECT_GT(records[i].Usn, records[i - 1].Usn);
    }
  }
  // At least one record must mark the probe file's creation. Other activity on the volume may add
  // more records to the range.
  EXPECT_TRUE(std::any_of(records.begin(), records.end(), [](const UsnRecord& r) {
    return HasAny(r.Reason, UsnReason::FileCreate);
  }));
  // The reader's position does not move, and other instances are refused.
  EXPECT_EQ(reader->Position(), opened);
  // A journal id one off from the real one must be refused as NotCovered without the callback
  // being called.
  EXPECT_EQ(reader->Read(opened.JournalId + 1, opened.NextUsn, after->NextUsn,
                         [](const UsnRecord&) { ADD_FAILURE(); }, {}),
            JournalReadStatus::NotCovered);
}

TEST(UsnJournalWindows, AnAdministratorReadsThroughTheVolume) {
  if (Testing::RunningUnderWine()) GTEST_SKIP() << Testing::kWineHasNoJournal;
  UsnJournalReader::OpenResult open = UsnJournalReader::TryOpen(TempMountPoint());
  auto* reader = std::get_if<UsnJournalReader>(&open);
  if (!reader) GTEST_SKIP() << "no readable journal: " << std::get<std::string>(open);
  HANDLE token = nullptr;
  TOKEN_ELEVATION elevation{};
  DWORD size = 0;
  ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token));
  // An elevated process is expected to read in Privileged mode, and any other process in
  // Unprivileged mode.
  GetTokenInformation(token, TokenElevation, &elevation, sizeof elevation, &size);
  CloseHandle(token);
  EXPECT_EQ(reader->Mode(), elevation.TokenIsElevated ? JournalAccessMode::Privileged
                                                      : JournalAccessMode::Unprivileged);
}

}  // namespace
}  // namespace Kest::Windows

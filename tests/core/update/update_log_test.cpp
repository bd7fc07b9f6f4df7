/*
 * Pins the text form of the update log and how it is read back. Format writes a header line of
 * time, a status padded to six and a summary, then details indented by four, joined with the
 * platform line end. Parse and SplitLines turn text back into entries, skipping lines they cannot
 * read. Append writes to the log file and moves a full file aside to PreviousPath first. ReadLast
 * reads back across both files, optionally keeping only failures.
 */
#include "core/update/update_log.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/platform.h"
#include "support/temp_folder.h"
#include "windows/file_system.h"
#include "windows/path_util.h"
#include "windows/system_error.h"

namespace Kest::Core::Update {
namespace {

namespace chrono = std::chrono;
using Testing::TempFolder;
using Windows::FileSystem;

// Builds a local wall-clock time, the form in which entries are stamped.
chrono::local_seconds At(int year, unsigned month, unsigned day, int hour, int minute, int second) {
  return chrono::local_days(chrono::year(year) / month / day) + chrono::hours(hour) +
         chrono::minutes(minute) + chrono::seconds(second);
}

// Entries default to one fixed time so expected header text can be written out.
UpdateLogEntry Entry(std::string status, std::string summary, std::vector<std::string> details = {},
                     chrono::local_seconds time = At(2024, 5, 1, 7, 8, 9)) {
  return UpdateLogEntry{time, std::move(status), std::move(summary), std::move(details)};
}

// Reads the file as raw bytes so line ends and encodings are compared exactly as written.
std::string Text(const std::string& path) {
  std::vector<std::byte> bytes = Testing::ReadBytes(path);
  return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

TEST(UpdateLogTest, FormatsTheHeaderWithTheStatusPaddedToSixAndDetailsIndentedByFour) {
  EXPECT_EQ(UpdateLog::Format(Entry("OK", "C:\\ via USN Journal: 0 added")),
            "2024-05-01 07:08:09  OK      C:\\ via USN Journal: 0 added");
  EXPECT_EQ(UpdateLog::Format(Entry("SKIP", "index busy")),
            "2024-05-01 07:08:09  SKIP    index busy");
  EXPECT_EQ(UpdateLog::Format(Entry("FAILED", "no volume available")),
            "2024-05-01 07:08:09  FAILED  no volume available");
  // A status longer than six characters is not cut; it is followed by the two separating spaces.
  EXPECT_EQ(UpdateLog::Format(Entry("STARTED", "x")), "2024-05-01 07:08:09  STARTED  x");
  std::string end(FileSystem::LineEnd);
  EXPECT_EQ(
      UpdateLog::Format(Entry("FAILED", "s", {"volume gone; skipped", "warning: w"},
                              At(2031, 12, 31, 23, 59, 58))),
      "2031-12-31 23:59:58  FAILED  s" + end + "    volume gone; skipped" + end + "    warning: w");
  // An unpaired surrogate (as UTF-8 would carry one) is written as U+FFFD.
  EXPECT_EQ(UpdateLog::Format(Entry("OK", "a\xED\xA0\x80z")),
            "2024-05-01 07:08:09  OK      a\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBDz");
}

TEST(UpdateLogTest, ParsesHeadersAndDetailsAndSkipsWhatItDoesNotRecognise) {
  std::vector<std::string> lines = {
      "    detail before any entry",
      "2024-05-01 07:08:09  OK      C:\\ via rescan (x): 1 added",
      "    note: first",
      "   ",
      "",
      "2024-13-01 07:08:09  OK      bad month",
      "2024-02-30 07:08:09  OK      no such day",
      " 2024-05-01 07:08:09  OK  leading space (a detail of the open entry)",
      "2024-05-01 24:00:00  OK      bad hour",
      "2024-05-01 7:08:09   OK      short hour",
      "2024-05-02 00:00:00OK",
      "2024-05-03 10:11:12  FAILED  no volume available  ",
      "\tnot a detail: a tab is no space",
      "2024-05-04 10:11:12",
  };
  // Lines with a valid date and time start entries. Lines starting with a space add details to the
  // open entry. Invalid dates, short hours, tab-led lines and details before any entry are
  // dropped.
  std::vector<UpdateLogEntry> entries = UpdateLog::Parse(lines);
  ASSERT_EQ(entries.size(), 4u);
  EXPECT_EQ(entries[0],
            Entry("OK", "C:\\ via rescan (x): 1 added",
                  {"note: first", "",
                   "2024-05-01 07:08:09  OK  leading space (a detail of the open entry)"}));
  // A header with nothing after the seconds still parses, with the status it carries and no
  // summary.
  EXPECT_EQ(entries[1], Entry("OK", "", {}, At(2024, 5, 2, 0, 0, 0)));
  // Trailing spaces of the summary are dropped.
  EXPECT_EQ(entries[2], Entry("FAILED", "no volume available", {}, At(2024, 5, 3, 10, 11, 12)));
  EXPECT_TRUE(entries[2].IsFailure());
  EXPECT_EQ(entries[3], Entry("", "", {}, At(2024, 5, 4, 10, 11, 12)));
}

TEST(UpdateLogTest, SplitsLinesAtEveryLineEndAndHonoursAByteOrderMark) {
  using Lines = std::vector<std::string>;
  EXPECT_EQ(UpdateLog::SplitLines("a\r\nb\nc\rd\r\n"), (Lines{"a", "b", "c", "d"}));
  EXPECT_EQ(UpdateLog::SplitLines("\xEF\xBB\xBFx\n\ny"), (Lines{"x", "", "y"}));
  // A UTF-16 little-endian byte order mark makes the rest read as UTF-16: "z", a line feed.
  EXPECT_EQ(UpdateLog::SplitLines(std::string("\xFF\xFEz\0\n\0", 6)), (Lines{"z"}));
  EXPECT_EQ(UpdateLog::SplitLines(""), Lines{});
}

TEST(UpdateLogTest, AppendedEntriesReadBackAndEndWithThePlatformLineEnd) {
  TempFolder folder;
  // The folder "new" does not exist yet; Append must create it.
  UpdateLog log(Windows::PathUtil::Join(folder / "new", "update.log"), UpdateLog::kDefaultMaxBytes);
  UpdateLogEntry first =
      Entry("OK", "/ via rescan (ext4 has no USN Journal): 1 added, 0 changed, 0 removed in 0.1s",
            {"note: é ünïcode", "warning: w"});
  UpdateLogEntry second =
      Entry("FAILED", "database is locked", {"SqliteError"}, At(2024, 5, 2, 1, 2, 3));
  log.Append(first);
  log.Append(second);
  std::string end(FileSystem::LineEnd);
  EXPECT_EQ(Text(log.Path()), UpdateLog::Format(first) + end + UpdateLog::Format(second) + end);
  EXPECT_EQ(log.ReadLast(20, false), (std::vector<UpdateLogEntry>{first, second}));
  EXPECT_EQ(log.ReadLast(1, false), std::vector<UpdateLogEntry>{second});
  // The second argument keeps only failures, so only the FAILED entry is returned.
  EXPECT_EQ(log.ReadLast(20, true), std::vector<UpdateLogEntry>{second});
  EXPECT_TRUE(log.ReadLast(0, false).empty());
}

TEST(UpdateLogTest, ControlCharactersAreWrittenEscapedSoOneRunStaysOneEntry) {
  TempFolder folder;
  UpdateLog log(folder / "update.log", UpdateLog::kDefaultMaxBytes);
  // What a crafted folder name would smuggle into a summary or a detail.
  const std::string forged = "\n2026-01-01 00:00:00  FAILED  injected";
  const std::string forged_escaped = "\\n2026-01-01 00:00:00  FAILED  injected";
  struct Case {
    std::string text;
    std::string escaped;
  };
  const std::vector<Case> cases = {
      {"a\r\nb\rc", "a\\r\\nb\\rc"},
      {"\x1b]0;title\x07\x1b[2J", "\\x1b]0;title\\a\\x1b[2J"},
      {"tab\there\x7f\x01", "tab\\there\\x7f\\x01"},
      {"next line \xc2\x85, csi \xc2\x9b", "next line \\u0085, csi \\u009b"},
      {"C:\\src\\é \xc2\xa0 ok", "C:\\src\\é \xc2\xa0 ok"},  // no control characters
  };
  for (const Case& c : cases) {
    // Each run appends one entry whose summary and detail hold the control characters and a forged
    // header after a line break.
    log.Append(Entry("OK", "root " + c.text + forged, {"warning: " + c.text + forged}));
  }
  const std::vector<UpdateLogEntry> entries = log.ReadLast(100, false);
  ASSERT_EQ(entries.size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].escaped);
    EXPECT_EQ(entries[i].Summary, "root " + cases[i].escaped + forged_escaped);
    EXPECT_EQ(entries[i].Details,
              std::vector<std::string>{"warning: " + cases[i].escaped + forged_escaped});
  }
  // No forged FAILED header became an entry, so a failures-only read finds nothing.
  EXPECT_TRUE(log.ReadLast(100, true).empty());
  // A hand-edited log holding a raw escape is shown escaped as well.
  EXPECT_EQ(UpdateLog::Format(UpdateLog::Parse({"2024-05-01 07:08:09  OK  \x1b[31mred"}).at(0)),
            "2024-05-01 07:08:09  OK      \\x1b[31mred");
}

TEST(UpdateLogTest, RotatesAFileThatReachedTheLimitAndReplacesThePreviousOne) {
  TempFolder folder;
  UpdateLog log(folder / "update.log", UpdateLog::kDefaultMaxBytes);
  std::string end(FileSystem::LineEnd);
  UpdateLogEntry entry = Entry("OK", "after");

  // One byte short of the limit: the file grows.
  Testing::WriteBytes(log.Path(), std::string(1048575, 'x'));
  log.Append(entry);
  // At one byte under the limit the entry is appended in place, and no previous file is made.
  EXPECT_EQ(FileSystem::FileLength(log.Path()),
            1048575 + UpdateLog::Format(entry).size() + end.size());
  EXPECT_FALSE(Testing::Exists(log.PreviousPath()));

  // Exactly at the limit: moved to ".1" (replacing the one there), a new file starts.
  Testing::WriteBytes(log.PreviousPath(), "older");
  Testing::WriteBytes(log.Path(), std::string(1048576, 'y'));
  log.Append(entry);
  // At the limit the full file replaces the previous one and the entry starts a new file.
  EXPECT_EQ(Text(log.Path()), UpdateLog::Format(entry) + end);
  EXPECT_EQ(FileSystem::FileLength(log.PreviousPath()), 1048576);
}

TEST(UpdateLogTest, ReadLastTakesTheNewestEntriesAcrossThePreviousAndCurrentFile) {
  TempFolder folder;
  UpdateLog log(folder / "update.log", UpdateLog::kDefaultMaxBytes);
  EXPECT_TRUE(log.ReadLast(20, false).empty());

  std::string previous, current;
  for (int i = 0; i < 15; ++i) {
    // Every fifth previous entry fails: p0, p5 and p10. These lines end in CRLF, the current
    // file's lines in LF.
    previous +=
        UpdateLog::Format(Entry(i % 5 == 0 ? "FAILED" : "OK", "p" + std::to_string(i))) + "\r\n";
  }
  for (int i = 0; i < 10; ++i) {
    // The lowercase "failed" is not treated as a failure, so among current entries only c7 is one.
    current += UpdateLog::Format(Entry(i == 3   ? "failed"
                                       : i == 7 ? "FAILED"
                                                : "OK",
                                       "c" + std::to_string(i))) +
               "\n";
  }
  Testing::WriteBytes(log.PreviousPath(), previous);
  Testing::WriteBytes(log.Path(), current);

  std::vector<std::string> summaries;
  for (const UpdateLogEntry& entry : log.ReadLast(15, false)) summaries.push_back(entry.Summary);
  // The fifteen newest entries are the ten current ones plus the last five previous ones, oldest
  // first.
  EXPECT_EQ(summaries, (std::vector<std::string>{"p10", "p11", "p12", "p13", "p14", "c0", "c1",
                                                 "c2", "c3", "c4", "c5", "c6", "c7", "c8", "c9"}));
  summaries.clear();
  for (const UpdateLogEntry& entry : log.ReadLast(3, true)) summaries.push_back(entry.Summary);
  // The failures are p0, p5, p10 and c7; the last three are kept.
  EXPECT_EQ(summaries, (std::vector<std::string>{"p5", "p10", "c7"}));
  EXPECT_EQ(log.ReadLast(100, false).size(), 25u);
}

TEST(UpdateLogTest, ALogPathThatIsAFolderFailsToAppendAndToRead) {
  TempFolder folder;
  UpdateLog log(folder.Path(), UpdateLog::kDefaultMaxBytes);
  // A folder at the log path cannot be appended to, and the system error is thrown.
  EXPECT_THROW(log.Append(Entry("OK", "x")), Windows::SystemError);
  UpdateLog previous_is_folder(folder / "update.log", UpdateLog::kDefaultMaxBytes);
  Windows::FileSystem::CreateFolder(previous_is_folder.PreviousPath());
  // Reading fails too when the previous-file path is a folder.
  EXPECT_THROW(previous_is_folder.ReadLast(5, false), Windows::SystemError);
}

TEST(UpdateLogTest, DefaultPathFollowsTheIndex) {
  TempFolder folder;
  Testing::ScopedEnvironment index("KEST_INDEX", Windows::PathUtil::Join(folder / "sub", "my.db"));
  // The log sits beside the index named by KEST_INDEX, whatever the index file is called.
  EXPECT_EQ(UpdateLog::DefaultPath(), Windows::PathUtil::Join(folder / "sub", "update.log"));
}

TEST(UpdateLogTest, EntryTextForm) {
  EXPECT_EQ(
      Entry("FAILED", "s", {"a", "b"}).ToString(),
      "UpdateLogEntry { Time = 2024-05-01 07:08:09, Status = FAILED, Summary = s, Details = [a, b], "
      "IsFailure = True }");
}

}  // namespace
}  // namespace Kest::Core::Update

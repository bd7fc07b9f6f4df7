#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <stop_token>
#include <string>
#include <vector>

#include "base/errors.h"
#include "core/storage/index_writer.h"
#include "core/storage/sqlite_connection.h"
#include "core/storage/sqlite_statement.h"
#include "support/content_invariant.h"
#include "support/temp_folder.h"

namespace Kest::Core::Storage {
namespace {

using Testing::ContentInvariantBreaches;
using Testing::TempFolder;

constexpr int kFiles = 3000;
constexpr int kFilesPerCommit = 50;  // many small segments, as a pipeline leaves them

std::string Text(int i) {
  return "file" + std::to_string(i) + " holds word" + std::to_string(i % 97) + " and word" +
         std::to_string(i % 13) + "\nshared line of every file\n";
}

// Stores kFiles files, committing every kFilesPerCommit, optionally as a
// bulk fill that is ended (or, with end_fill false, left on).
void Fill(IndexWriter& writer, const std::string& root_path, bool bulk, bool end_fill = true) {
  const int64_t root = writer.BeginRoot(root_path, writer.EnsureVolume({"", "volume", ""}));
  for (int i = 0; i < kFiles; ++i) {
    writer.UpsertFile(root, root_path + "/f" + std::to_string(i) + ".txt",
                      Windows::FileId(i + 1, 0), 10, 20, Text(i), 1);
    if ((i + 1) % kFilesPerCommit == 0) {
      writer.Commit();
      if (bulk) writer.BeginBulkFill();
    }
  }
  writer.Commit();
  if (end_fill) writer.EndBulkFill();
}

std::vector<int64_t> Matches(IndexWriter& writer, const std::string& query) {
  auto select = writer.Command("select rowid from content where content match $q order by rowid");
  select.Bind("$q", query);
  std::vector<int64_t> ids;
  while (select.Step()) ids.push_back(select.Int64(0));
  return ids;
}

// The stored settings of the content table, as any connection reads them.
std::map<std::string, int64_t> MergeSettings(const std::string& database) {
  auto connection = SqliteConnection::Open(database, SqliteConnection::Mode::ReadWriteCreate);
  SqliteStatement select(connection,
                         "select k, v from content_config where k in ('automerge', 'crisismerge')");
  std::map<std::string, int64_t> settings;
  while (select.Step()) settings[select.Text(0)] = select.Int64(1);
  return settings;
}

// The number of segments in FTS5's structure record (rowid 10 of
// content_data): a 4-byte cookie, an optional 4-byte version mark, then
// varints for the number of levels and of segments.
int64_t Segments(IndexWriter& writer) {
  auto select = writer.Command("select block from content_data where id = 10");
  EXPECT_TRUE(select.Step());
  const SqlBlob block = select.Blob(0);
  std::size_t at = block.size() > 8 && block[4] == std::byte{0xFF} ? 8 : 4;
  auto varint = [&] {
    int64_t value = 0;
    std::byte b{};
    do {
      b = block.at(at++);
      value = (value << 7) | std::to_integer<int64_t>(b & std::byte{0x7F});
    } while ((b & std::byte{0x80}) != std::byte{0});
    return value;
  };
  varint();  // levels
  return varint();
}

TEST(IndexWriterFillTest, BulkFillLeavesTheIndexADefaultFillLeaves) {
  TempFolder temp;
  IndexWriter plain = IndexWriter::Open(temp / "plain.db");
  IndexWriter bulk = IndexWriter::Open(temp / "bulk.db");
  Fill(plain, temp / "root", false);
  Fill(bulk, temp / "root", true);

  for (const std::string query : {"file1234", "word42", "\"shared line\"", "ord1", "absent"}) {
    EXPECT_EQ(Matches(bulk, query), Matches(plain, query)) << query;
  }
  EXPECT_EQ(Matches(bulk, "file2999").size(), 1u);
  EXPECT_TRUE(ContentInvariantBreaches(bulk).empty());
  EXPECT_LE(Segments(bulk), Segments(plain));
  EXPECT_FALSE(bulk.InBulkFill());
  for (const auto& [name, value] : MergeSettings(temp / "bulk.db")) {
    EXPECT_EQ(value, name == "automerge" ? 4 : 16) << name;
  }
}

TEST(IndexWriterFillTest, TheNextWriterRestoresTheSettingsOfAFillCutShort) {
  TempFolder temp;
  const std::string database = temp / "index.db";
  {
    IndexWriter writer = IndexWriter::Open(database);
    Fill(writer, temp / "root", true, false);
    EXPECT_TRUE(writer.InBulkFill());
  }  // disposed without ending the fill, as a killed process leaves it
  EXPECT_EQ(MergeSettings(database),
            (std::map<std::string, int64_t>{{"automerge", 0}, {"crisismerge", 64}}));

  IndexWriter writer = IndexWriter::Open(database);
  EXPECT_EQ(MergeSettings(database),
            (std::map<std::string, int64_t>{{"automerge", 4}, {"crisismerge", 16}}));
  EXPECT_FALSE(writer.InBulkFill());
  EXPECT_EQ(Matches(writer, "\"file42 holds\"").size(), 1u);
  EXPECT_TRUE(ContentInvariantBreaches(writer).empty());
}

// On a large tree a batch commit and the merges that end a fill run for
// seconds without a look at the token. Once it is cancelled they stop part
// way, and the index is as the last finished commit left it.
TEST(IndexWriterFillTest, ACancelledTokenStopsACommitAndTheMergesPartWay) {
  for (const bool merges : {false, true}) {
    SCOPED_TRACE(merges ? "merges" : "commit");
    TempFolder temp;
    const std::string database = temp / "index.db";
    {
      IndexWriter writer = IndexWriter::Open(database);
      std::stop_source stop;
      writer.StopWhen(stop.get_token());
      if (merges) {
        Fill(writer, temp / "root", true, false);
      } else {
        const int64_t root = writer.BeginRoot(temp / "root", writer.EnsureVolume({"", "v", ""}));
        for (int i = 0; i < kFiles; ++i) {
          writer.UpsertFile(root, temp / ("root/f" + std::to_string(i) + ".txt"),
                            Windows::FileId(i + 1, 0), 10, 20, Text(i), 1);
        }
      }
      stop.request_stop();
      EXPECT_THROW(merges ? writer.EndBulkFill() : writer.Commit(), OperationCanceledError);
      EXPECT_FALSE(writer.InTransaction());
    }
    IndexWriter writer = IndexWriter::Open(database);
    EXPECT_EQ(writer.CountFiles(), merges ? kFiles : 0);
    EXPECT_EQ(Matches(writer, "\"file42 holds\"").size(), merges ? 1u : 0u);
    EXPECT_TRUE(ContentInvariantBreaches(writer).empty());
  }
}

}  // namespace
}  // namespace Kest::Core::Storage

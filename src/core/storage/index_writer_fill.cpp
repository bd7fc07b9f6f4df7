// Bulk fills: FTS5's merge settings while many files are written, and the
// content table left afterwards as a fill with the default settings leaves it.

#include <sqlite3.h>

#include <string>

#include "core/storage/index_writer.h"

namespace Kest::Core::Storage {

namespace {

// FTS5's defaults. They are stored settings of the table: a process killed
// during a fill leaves the fill's values behind until the next writer opens.
constexpr int kDefaultAutomerge = 4;
constexpr int kDefaultCrisisMerge = 16;

// During a fill nothing merges until a level holds this many segments.
constexpr int kFillCrisisMerge = 64;

// Leaf pages of work per 'merge' command. Each command commits on its own,
// so the write-ahead log is checkpointed as the merge goes.
constexpr int64_t kMergePages = 2000;

}  // namespace

bool IndexWriter::HasFillSettings() {
  auto count = Command(
      "select count(*) from content_config where (k = 'automerge' and v is not $a) or "
      "(k = 'crisismerge' and v is not $c)");
  count.Bind("$a", int64_t{kDefaultAutomerge}).Bind("$c", int64_t{kDefaultCrisisMerge});
  return FirstInteger(count).value_or(0) > 0;
}

void IndexWriter::StoreMergeSettings(int automerge, int crisis_merge) {
  EnsureTransaction();
  auto option = [this](std::string_view name, int value) {
    Command("insert into content (content, rank) values ($name, $value)")
        .Bind("$name", name)
        .Bind("$value", int64_t{value})
        .Run();
  };
  option("automerge", automerge);
  option("crisismerge", crisis_merge);
}

void IndexWriter::RestoreMergeSettings() {
  if (!HasFillSettings()) return;
  StoreMergeSettings(kDefaultAutomerge, kDefaultCrisisMerge);
  Commit();
}

void IndexWriter::BeginBulkFill() {
  if (bulk_fill_) return;
  StoreMergeSettings(0, kFillCrisisMerge);
  bulk_fill_ = true;
}

void IndexWriter::EndBulkFill() {
  if (!bulk_fill_) return;
  StoreMergeSettings(kDefaultAutomerge, kDefaultCrisisMerge);
  Commit();
  bulk_fill_ = false;
  // Each command merges the level with the most segments once it holds
  // 'usermerge' (4) of them, which leaves no more segments than automerge
  // would have; a command that changes fewer than two rows found nothing.
  auto merge = Command("insert into content (content, rank) values ('merge', $pages)");
  while (true) {
    const int64_t before = sqlite3_total_changes64(connection_.Handle());
    merge.Reset();
    merge.Bind("$pages", kMergePages).Run();
    if (sqlite3_total_changes64(connection_.Handle()) - before < 2) return;
  }
}

}  // namespace Kest::Core::Storage

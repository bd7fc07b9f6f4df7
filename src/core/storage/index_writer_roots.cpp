// The writer's operations on volumes and roots, the listings, and the
// maintenance of the whole index.

#include "core/storage/index_writer.h"
#include "core/storage/path_key.h"
#include "core/storage/root_queries.h"
#include "core/storage/utc_time.h"
#include "core/storage/volume_queries.h"

namespace Kest::Core::Storage {

StatementFactory IndexWriter::Factory() {
  return [this](std::string_view sql) { return Command(sql); };
}

int64_t IndexWriter::EnsureVolume(const Windows::VolumeInfo& volume) {
  Command("insert into volumes (guid_path) values ($g) on conflict (guid_path) do nothing")
      .Bind("$g", volume.GuidPath)
      .Run();
  auto select = Command("select id from volumes where guid_path = $g");
  select.Bind("$g", volume.GuidPath);
  return *FirstInteger(select);
}

int64_t IndexWriter::BeginRoot(const std::string& path, int64_t volume_id) {
  auto insert = Command(
      "insert into roots (path, path_key, volume_id, state, added_at)\n"
      "values ($p, $k, $v, 'indexing', $now)\n"
      "on conflict (path_key) do update set state = 'indexing'\n"
      "returning id");
  insert.Bind("$p", PathKey::FullWithoutTrailingSeparator(path))
      .Bind("$k", PathKey::Of(path))
      .Bind("$v", volume_id)
      .Bind("$now", UnixMillisNow());
  return *FirstInteger(insert);
}

void IndexWriter::MergeRoots(int64_t parent_root_id, std::span<const int64_t> child_root_ids) {
  for (int64_t child : child_root_ids) {
    for (const char* table : {"files", "dirs"}) {
      Command(std::string("update ") + table + " set root_id = $parent where root_id = $child")
          .Bind("$parent", parent_root_id)
          .Bind("$child", child)
          .Run();
    }
    Command("delete from roots where id = $child").Bind("$child", child).Run();
  }
}

int32_t IndexWriter::RemoveRoot(int64_t root_id) {
  EnsureTransaction();
  auto own = Command("select count(*) from files where root_id = $r and skip is null");
  own.Bind("$r", root_id);
  const int64_t own_content = *FirstInteger(own);
  int32_t removed = 0;
  if (own_content > 0 && own_content == CountFiles()) {
    // All the content is the root's. Deleting its rows one by one would
    // leave a tombstone per row, and FTS5 would then rewrite every segment
    // to drop them (about twenty seconds for the kernel tree's 77,000
    // files); emptying the whole full-text index takes a third of that.
    Command("insert into content (content) values ('delete-all')").Run();
    removed = static_cast<int32_t>(own_content);
  } else {
    // A tenth of a level's rows deleted makes FTS5 rewrite that level
    // ('deletemerge'), and a root's rows lie in the large merged segments
    // it shares with the other roots: the kernel tree beside a root twice
    // its size took three minutes to remove, and each further root removed
    // by the same command would rewrite the level again. So the deletes
    // leave tombstones only, and the level is rewritten once: by the
    // compaction that a large removal brings, or by the merges of a later
    // write. Setting the option back writes the held deletes first, while
    // it is still off.
    auto stored = Command("select v from content_config where k = 'deletemerge'");
    const int64_t delete_merge = FirstInteger(stored).value_or(-1);  // -1: FTS5's default
    Command("insert into content (content, rank) values ('deletemerge', 0)").Run();
    auto content = Command(
        "delete from content where rowid in (select id from files where root_id = $r and skip is null)");
    content.Bind("$r", root_id);
    removed = RunCounting(content);
    Command("insert into content (content, rank) values ('deletemerge', $v)")
        .Bind("$v", delete_merge)
        .Run();
  }
  for (const char* table : {"files", "dirs"}) {
    Command(std::string("delete from ") + table + " where root_id = $r").Bind("$r", root_id).Run();
  }
  auto root = Command("delete from roots where id = $r returning volume_id");
  root.Bind("$r", root_id);
  if (std::optional<int64_t> volume_id = FirstInteger(root)) {
    Command(
        "delete from volumes where id = $v and not exists (select 1 from roots where volume_id = $v)")
        .Bind("$v", *volume_id)
        .Run();
  }
  return removed;
}

void IndexWriter::ClearNamesPending(int64_t root_id) {
  Command("update roots set names_pending = 0 where id = $id").Bind("$id", root_id).Run();
}

void IndexWriter::MarkRootReady(int64_t root_id) {
  Command("update roots set state = 'ready', updated_at = $now where id = $id")
      .Bind("$now", UnixMillisNow())
      .Bind("$id", root_id)
      .Run();
}

void IndexWriter::RecordJournalPosition(int64_t volume_id,
                                        const std::optional<Windows::JournalPosition>& position) {
  auto update = Command(
      "update volumes set\n"
      "  journal_id = case when journal_id is null then $j else journal_id end,\n"
      "  last_usn = case\n"
      "    when journal_id is null then $u\n"
      "    when journal_id = $j then min(last_usn, $u)\n"
      "    else last_usn\n"
      "  end\n"
      "where id = $id");
  std::optional<int64_t> journal_id, next_usn;
  if (position) {
    journal_id = static_cast<int64_t>(position->JournalId);  // the same bits, signed
    next_usn = position->NextUsn;
  }
  update.Bind("$j", journal_id).Bind("$u", next_usn).Bind("$id", volume_id).Run();
}

void IndexWriter::StoreJournalPosition(int64_t volume_id, std::optional<uint64_t> journal_id,
                                       std::optional<int64_t> last_usn) {
  std::optional<int64_t> stored_id;
  if (journal_id) stored_id = static_cast<int64_t>(*journal_id);  // the same bits, signed
  Command("update volumes set journal_id = $j, last_usn = $u where id = $id")
      .Bind("$j", stored_id)
      .Bind("$u", last_usn)
      .Bind("$id", volume_id)
      .Run();
}

std::vector<RootRecord> IndexWriter::ListRoots() { return RootQueries::List(Factory(), 2); }

std::vector<VolumeRecord> IndexWriter::ListVolumes() { return VolumeQueries::List(Factory()); }

int64_t IndexWriter::CountFiles() {
  auto count = Command("select count(*) from files where skip is null");
  return *FirstInteger(count);
}

void IndexWriter::Optimize() {
  Commit();
  Command("insert into content (content) values ('optimize')").Run();
}

void IndexWriter::Compact() {
  Optimize();
  Command("vacuum").Run();
  Command("pragma wal_checkpoint(truncate)").Run();
}

}  // namespace Kest::Core::Storage

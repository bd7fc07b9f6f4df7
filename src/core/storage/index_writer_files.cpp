// The writer's operations on folders, files and content.
//
// Every operation here keeps the store's central invariant: a files row has
// a content row, with the file's id as rowid, exactly when its skip is NULL.
// Rows move between "with content" and "name only" only through UpsertFile
// and UpsertNameOnly, and every deletion of files rows deletes their content
// rows first, in the same operation.

#include <string>

#include "core/storage/index_writer.h"
#include "core/storage/path_key.h"
#include "core/storage/schema.h"

namespace Kest::Core::Storage {

using Windows::FileId;

namespace {

// The rows at a key and beneath it (the range of PathKey::Beneath).
constexpr std::string_view kTree = "(path_key = $k or (path_key >= $lo and path_key < $hi))";

// The skip column, parsed here so no layer above compares names. A name
// this version does not know is read as unreadable: the walk reads the
// file again and stores a reason it knows.
std::optional<SkipReason> StoredSkip(const SqliteStatement& select, int column) {
  // A NULL skip is how a row with content is stored, so it reads back as no reason; any other text
  // goes through Schema::ParseSkipName.
  if (select.IsNull(column)) return std::nullopt;
  return Schema::ParseSkipName(select.Text(column)).value_or(SkipReason::Unreadable);
}

}  // namespace

// Every statement built from kTree needs all three parameters bound before it runs, and each such
// statement below calls this with the same key it matches.
void IndexWriter::AddTreeParameters(SqliteStatement& statement, std::string_view path_key) {
  auto [low, high] = PathKey::Beneath(path_key);
  statement.Bind("$k", path_key).Bind("$lo", low).Bind("$hi", high);
}

// The result is true only when a files row exists at the key with a NULL skip, which under the
// invariant means it has a content row; a missing row gives false.
bool IndexWriter::HasContent(std::string_view path_key) {
  auto& select = Prepared("select 1 from files where path_key = $k and skip is null");
  select.Bind("$k", path_key);
  return FirstInteger(select).has_value();
}

std::optional<int64_t> IndexWriter::FindId(std::string_view path_key) {
  auto& select = Prepared("select id from files where path_key = $k");
  select.Bind("$k", path_key);
  return FirstInteger(select);
}

// On a path_key conflict the row is updated in place, so a folder keeps its id across upserts.
int32_t IndexWriter::UpsertDirectory(int64_t root_id, const std::string& path,
                                     const FileId& file_id, int64_t stamp) {
  EnsureTransaction();
  auto& upsert = Prepared(
      "insert into dirs (root_id, path, path_key, frn, indexed_at) values ($r, $p, $k, $f, $s)\n"
      "on conflict (path_key) do update set root_id = $r, path = $p, frn = $f, indexed_at = $s");
  upsert.Bind("$r", root_id).Bind("$p", path).Bind("$k", PathKey::Of(path));
  upsert.Bind("$f", file_id).Bind("$s", stamp);
  return RunCounting(upsert);
}

int32_t IndexWriter::UpsertFile(int64_t root_id, const std::string& path, const FileId& file_id,
                                int64_t size, int64_t mtime_ticks, std::string_view text,
                                int64_t stamp) {
  EnsureTransaction();
  const std::string key = PathKey::Of(path);
  // This must be read before the upsert, because the upsert sets skip to NULL and the row's
  // earlier state could no longer be told apart.
  const bool had_content = HasContent(key);

  auto& upsert = Prepared(
      "insert into files (root_id, path, path_key, frn, size, mtime, indexed_at, skip) values ($r, $p, $k, $f, $size, $mtime, $s, null)\n"
      "on conflict (path_key) do update set root_id = $r, path = $p, frn = $f, size = $size, mtime = $mtime, indexed_at = $s, skip = null\n"
      "returning id");
  upsert.Bind("$r", root_id).Bind("$p", path).Bind("$k", key).Bind("$f", file_id);
  upsert.Bind("$size", size).Bind("$mtime", mtime_ticks).Bind("$s", stamp);
  // With "returning id", SQLite yields the row on both the insert and the update path, so the
  // dereference always has a value.
  const int64_t id = *FirstInteger(upsert);

  // For a row that already had content, HoldContent first gets its id with no text and then the
  // new text. A new row, or a name-only row becoming full, gets only the text.
  if (had_content) HoldContent(id, std::nullopt);
  HoldContent(id, std::string(text));
  // The result is 1 unconditionally, unlike the other upserts, which report RunCounting.
  return 1;
}

int32_t IndexWriter::UpsertNameOnly(int64_t root_id, const std::string& path,
                                    const std::optional<FileId>& file_id, int64_t size,
                                    int64_t mtime_ticks, SkipReason reason, int64_t stamp) {
  EnsureTransaction();
  const std::string key = PathKey::Of(path);
  // The content goes before the upsert, because after it the skip is set and HasContent would find
  // nothing. A key with content always has an id, so FindId succeeds here.
  if (HasContent(key)) {
    if (std::optional<int64_t> id = FindId(key)) HoldContent(*id, std::nullopt);
  }

  auto& upsert = Prepared(
      "insert into files (root_id, path, path_key, frn, size, mtime, indexed_at, skip) values ($r, $p, $k, $f, $size, $mtime, $s, $skip)\n"
      "on conflict (path_key) do update set root_id = $r, path = $p, frn = $f, size = $size, mtime = $mtime, indexed_at = $s, skip = $skip");
  upsert.Bind("$r", root_id).Bind("$p", path).Bind("$k", key).Bind("$f", file_id);
  upsert.Bind("$size", size).Bind("$mtime", mtime_ticks).Bind("$s", stamp);
  // The reason is stored by name, and StoredSkip parses it back.
  upsert.Bind("$skip", Schema::SkipName(reason));
  return RunCounting(upsert);
}

// Only the stamp and the root change; size, mtime, skip and content stay. The row then matches the
// new stamp and survives SweepRoot.
int32_t IndexWriter::TouchFile(std::string_view path_key, int64_t root_id, int64_t stamp) {
  EnsureTransaction();
  auto& touch = Prepared("update files set indexed_at = $s, root_id = $r where path_key = $k");
  touch.Bind("$s", stamp).Bind("$r", root_id).Bind("$k", path_key);
  return RunCounting(touch);
}

// A row survives only if its indexed_at equals this pass's stamp. With stamp 7, a row at 6 is
// deleted. The content goes first because its subquery needs the files rows. The count covers
// files rows only, with or without content, and not the dirs rows.
int32_t IndexWriter::SweepRoot(int64_t root_id, int64_t stamp) {
  EnsureTransaction();
  Command(
      "delete from content where rowid in (select id from files where root_id = $r and indexed_at <> $s and skip is null)")
      .Bind("$r", root_id)
      .Bind("$s", stamp)
      .Run();
  auto files = Command("delete from files where root_id = $r and indexed_at <> $s");
  files.Bind("$r", root_id).Bind("$s", stamp);
  const int32_t removed = RunCounting(files);
  Command("delete from dirs where root_id = $r and indexed_at <> $s")
      .Bind("$r", root_id)
      .Bind("$s", stamp)
      .Run();
  return removed;
}

// The exists test limits the content delete to rows with a NULL skip, and it needs the files row,
// so it runs first. An unknown id deletes nothing and returns 0.
int32_t IndexWriter::RemoveFile(int64_t file_row_id) {
  EnsureTransaction();
  auto& content = Cached(
      "delete from content where rowid = $id and exists (select 1 from files where id = $id and skip is null)");
  content.Bind("$id", file_row_id).Run();
  auto& file = Cached("delete from files where id = $id");
  file.Bind("$id", file_row_id);
  return RunCounting(file);
}

// This deletes the key's own row and everything beneath it in all three tables, content first
// while its files rows still exist. The count is of files rows only.
int32_t IndexWriter::RemoveTree(std::string_view path_key) {
  EnsureTransaction();
  auto content = Command("delete from content where rowid in (select id from files where " +
                         std::string(kTree) + " and skip is null)");
  AddTreeParameters(content, path_key);
  content.Run();
  auto files = Command("delete from files where " + std::string(kTree));
  AddTreeParameters(files, path_key);
  const int32_t removed = RunCounting(files);
  auto dirs = Command("delete from dirs where " + std::string(kTree));
  AddTreeParameters(dirs, path_key);
  dirs.Run();
  return removed;
}

// Content rows are left as they are, because each files row keeps its id and so its rowid link.
void IndexWriter::MoveTree(const std::string& old_path, const std::string& new_path,
                           int64_t root_id) {
  EnsureTransaction();
  const std::string old_key = PathKey::Of(old_path);
  const std::string new_key = PathKey::Of(new_path);
  // Equal keys: only letter case changed where names ignore it; the rows
  // stay where they are and take the new spelling.
  if (old_key != new_key) RemoveTree(new_key);

  for (const char* table : {"dirs", "files"}) {
    // Each path and key keeps its tail and takes the new prefix. With old path "C:\a", new path
    // "C:\b\c" and row "C:\a\x.txt", length 4 gives substr from 5, "\x.txt", so the result is
    // "C:\b\c\x.txt".
    auto move = Command(std::string("update ") + table +
                        " set\n"
                        "  path = $newPath || substr(path, length($oldPath) + 1),\n"
                        "  path_key = $newKey || substr(path_key, length($oldKey) + 1),\n"
                        "  root_id = $root\n"
                        "where " +
                        std::string(kTree));
    AddTreeParameters(move, old_key);
    move.Bind("$newPath", new_path).Bind("$oldPath", old_path);
    move.Bind("$newKey", new_key).Bind("$oldKey", old_key).Bind("$root", root_id);
    move.Run();
  }
}

int32_t IndexWriter::MoveFile(int64_t file_row_id, const std::string& new_path, int64_t root_id) {
  EnsureTransaction();
  const std::string key = PathKey::Of(new_path);
  // The test "id <> $id" keeps a file whose key does not change from finding itself. Any other row
  // at the new key is removed with its content, so the update cannot collide on path_key.
  auto& other = Cached("select id from files where path_key = $k and id <> $id");
  other.Bind("$k", key).Bind("$id", file_row_id);
  if (std::optional<int64_t> other_id = FirstInteger(other)) RemoveFile(*other_id);

  auto& move = Cached("update files set path = $p, path_key = $k, root_id = $r where id = $id");
  move.Bind("$p", new_path).Bind("$k", key).Bind("$r", root_id).Bind("$id", file_row_id);
  return RunCounting(move);
}

// The result is keyed by path_key, and the last column is 1 when the row has a file id, else 0.
IndexWriter::FileStates IndexWriter::LoadFileStates(int64_t root_id) {
  auto select =
      Command("select path_key, size, mtime, skip, frn is not null from files where root_id = $r");
  select.Bind("$r", root_id);
  FileStates states;
  while (select.Step()) {
    IndexedFileState state{select.Int64(1), select.Int64(2), StoredSkip(select, 3),
                           select.Int64(4) != 0};
    states.insert_or_assign(select.Text(0), std::move(state));
  }
  return states;
}

// The root ids are joined with commas, so {3, 5} gives "3,5". An empty span gives "in ()", which
// matches no rows.
std::pair<IndexWriter::EntriesByFileId, IndexWriter::EntriesByFileId> IndexWriter::LoadEntriesByFrn(
    std::span<const int64_t> root_ids) {
  // Integers only, so writing them into the text is safe; SQLite accepts "()".
  std::string ids;
  for (int64_t id : root_ids) {
    if (!ids.empty()) ids += ',';
    ids += std::to_string(id);
  }

  auto load = [&](const std::string& sql) {
    EntriesByFileId entries;
    auto select = Command(sql);
    while (select.Step()) {
      IndexedEntry entry{select.Int64(0), select.Int64(1), select.Text(2),       select.Text(3),
                         select.Int64(5), select.Int64(6), StoredSkip(select, 7)};
      // With insert_or_assign, a file id seen twice keeps the last row stepped.
      entries.insert_or_assign(FileId::FromBytes(select.Blob(4)), std::move(entry));
    }
    return entries;
  };
  EntriesByFileId files = load(
      "select id, root_id, path, path_key, frn, size, mtime, skip from files where root_id in (" +
      ids + ") and frn is not null");
  EntriesByFileId dirs =
      load("select id, root_id, path, path_key, frn, 0, 0, null from dirs where root_id in (" +
           ids + ")");
  return {std::move(files), std::move(dirs)};
}

std::optional<std::string> IndexWriter::CurrentPath(bool is_folder, int64_t row_id,
                                                    const FileId& file_id) {
  // The row must still hold this file id. A deleted row, or one that now belongs to another file,
  // gives nullopt.
  auto& select = Cached(is_folder ? "select path from dirs where id = $id and frn = $f"
                                  : "select path from files where id = $id and frn = $f");
  select.Bind("$id", row_id).Bind("$f", file_id);
  std::optional<std::string> path;
  if (select.Step()) path = select.Text(0);
  // The cached statement is reset whether or not a row was read, so its next use starts clean.
  select.Reset();
  return path;
}

}  // namespace Kest::Core::Storage

/*
 * Reads every row of roots into RootRecords. The select text is chosen by the schema version, so a
 * version-1 file reads with the same column positions.
 */
#include "core/storage/root_queries.h"

namespace Kest::Core::Storage {

std::vector<RootRecord> RootQueries::List(const StatementFactory& factory, int32_t schema_version) {
  std::string sql = "select id, path, path_key, volume_id, state, added_at, updated_at, ";
  // The column indexes read below follow this select order. Column 7 is the constant 1 when the
  // file has no names_pending column.
  sql += schema_version > 1 ? "names_pending" : "1";
  sql += " from roots order by path_key";

  SqliteStatement statement = factory(sql);
  std::vector<RootRecord> roots;
  while (statement.Step()) {
    RootRecord root;
    root.Id = statement.Int64(0);
    root.Path = statement.Text(1);
    root.PathKey = statement.Text(2);
    root.VolumeId = statement.Int64(3);
    // A null state, or any text but "ready" (such as "indexing"), reads as not ready.
    root.IsReady = !statement.IsNull(4) && statement.Text(4) == "ready";
    root.AddedAt = FromUnixMillis(statement.Int64(5));
    if (!statement.IsNull(6)) root.UpdatedAt = FromUnixMillis(statement.Int64(6));
    root.NamesPending = statement.Int64(7) != 0;
    roots.push_back(std::move(root));
  }
  return roots;
}

}  // namespace Kest::Core::Storage

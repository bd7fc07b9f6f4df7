#include "core/storage/volume_queries.h"

namespace Kest::Core::Storage {

std::vector<VolumeRecord> VolumeQueries::List(const StatementFactory& factory) {
  SqliteStatement statement =
      factory("select id, guid_path, journal_id, last_usn from volumes order by id");
  std::vector<VolumeRecord> volumes;
  while (statement.Step()) {
    VolumeRecord volume;
    volume.Id = statement.Int64(0);
    volume.GuidPath = statement.Text(1);
    // Journal ids are unsigned; the column holds their bits as a signed integer.
    if (!statement.IsNull(2)) volume.JournalId = static_cast<uint64_t>(statement.Int64(2));
    if (!statement.IsNull(3)) volume.LastUsn = statement.Int64(3);
    volumes.push_back(std::move(volume));
  }
  return volumes;
}

}  // namespace Kest::Core::Storage

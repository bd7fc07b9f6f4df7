/*
 * Renders a volume as text through RecordText, one field per member, and the stream operator
 * writes that same text.
 */
#include "core/storage/volume_record.h"

#include <ostream>

#include "core/storage/record_text.h"

namespace Kest::Core::Storage {

std::string VolumeRecord::ToString() const {
  return RecordText("VolumeRecord")
      .Field("Id", Id)
      .Field("GuidPath", GuidPath)
      .Field("JournalId", JournalId)
      .Field("LastUsn", LastUsn)
      .Done();
}

std::ostream& operator<<(std::ostream& out, const VolumeRecord& volume) {
  return out << volume.ToString();
}

}  // namespace Kest::Core::Storage

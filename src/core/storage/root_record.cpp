/*
 * Gives a root its diagnostic text through RecordText, listing the fields in declaration order,
 * and writes that same text to streams.
 */
#include "core/storage/root_record.h"

#include <ostream>

#include "core/storage/record_text.h"

namespace Kest::Core::Storage {

std::string RootRecord::ToString() const {
  return RecordText("RootRecord")
      .Field("Id", Id)
      .Field("Path", Path)
      .Field("PathKey", PathKey)
      .Field("VolumeId", VolumeId)
      .Field("IsReady", IsReady)
      .Field("AddedAt", AddedAt)
      .Field("UpdatedAt", UpdatedAt)
      .Field("NamesPending", NamesPending)
      .Done();
}

std::ostream& operator<<(std::ostream& out, const RootRecord& root) {
  return out << root.ToString();
}

}  // namespace Kest::Core::Storage

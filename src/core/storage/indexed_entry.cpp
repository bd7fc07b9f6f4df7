/*
 * Formats an IndexedEntry as text through RecordText, naming each of its seven fields in
 * declaration order, and operator<< writes that same text to a stream.
 */
#include "core/storage/indexed_entry.h"

#include <ostream>

#include "core/storage/record_text.h"

namespace Kest::Core::Storage {

std::string IndexedEntry::ToString() const {
  return RecordText("IndexedEntry")
      .Field("Id", Id)
      .Field("RootId", RootId)
      .Field("Path", Path)
      .Field("PathKey", PathKey)
      .Field("Size", Size)
      .Field("MtimeTicks", MtimeTicks)
      .Field("Skip", Skip)
      .Done();
}

std::ostream& operator<<(std::ostream& out, const IndexedEntry& entry) {
  return out << entry.ToString();
}

}  // namespace Kest::Core::Storage

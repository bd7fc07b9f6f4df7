/*
 * Formats an IndexedFileState as text through RecordText, naming its size, mtime, skip and file-id
 * flag, and operator<< writes that text to a stream.
 */
#include "core/storage/indexed_file_state.h"

#include <ostream>

#include "core/storage/record_text.h"

namespace Kest::Core::Storage {

std::string IndexedFileState::ToString() const {
  return RecordText("IndexedFileState")
      .Field("Size", Size)
      .Field("MtimeTicks", MtimeTicks)
      .Field("Skip", Skip)
      .Field("HasFrn", HasFrn)
      .Done();
}

std::ostream& operator<<(std::ostream& out, const IndexedFileState& state) {
  return out << state.ToString();
}

}  // namespace Kest::Core::Storage

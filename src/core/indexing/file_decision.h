#pragma once
// What indexing does with one listed file, given what the index holds for
// its path. The full walk, the update's rescans and the change-journal
// applier all decide through here, so a file is treated the same whichever
// of them meets it.

#include "core/indexing/walk_item.h"
#include "core/storage/indexed_file_state.h"
#include "core/storage/skip_reason.h"

namespace Kest::Core::Indexing {

enum class FileDecision {
  Unchanged,      // content indexed, size and time as stored: touch the row
  StillSkipped,   // stored by name only for a reason that still holds: touch the row
  StoreNameOnly,  // the file rules keep it to its name: write its name-only row
  Read,           // only its content can tell: read it
};

// A reason that only reading the content can give (binary, long lines):
// it holds while the file's size and time stay as stored.
bool IsContentDecision(Storage::SkipReason reason);

// stored: the path's row, null when it has none. track_file_ids: the
// volume has a change journal, so a name-only row stored without a file id
// is written again to gain one.
FileDecision Decide(const FileItem& listed, const Storage::IndexedFileState* stored,
                    bool track_file_ids);
FileDecision Decide(const SkippedItem& listed, const Storage::IndexedFileState* stored,
                    bool track_file_ids);

}  // namespace Kest::Core::Indexing

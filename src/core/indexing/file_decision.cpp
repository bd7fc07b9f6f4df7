/*
 * Chooses what indexing does with a listed file from its stored row. A file item is read unless
 * its size and time match the row and the row shows either content indexed or a content-based skip
 * holding the needed file id; a skipped item keeps its row only when reason, size, time and id all
 * still match, and otherwise gets its name-only row written.
 */
#include "core/indexing/file_decision.h"

namespace Kest::Core::Indexing {

namespace {

bool SameListing(const Storage::IndexedFileState& stored, int64_t size, int64_t mtime_ticks) {
  return stored.Size == size && stored.MtimeTicks == mtime_ticks;
}

bool HasNeededId(const Storage::IndexedFileState& stored, bool track_file_ids) {
  return stored.HasFrn || !track_file_ids;
}

}  // namespace

bool IsContentDecision(Storage::SkipReason reason) {
  return reason == Storage::SkipReason::Binary || reason == Storage::SkipReason::LongLines;
}

FileDecision Decide(const FileItem& listed, const Storage::IndexedFileState* stored,
                    bool track_file_ids) {
  if (!stored || !SameListing(*stored, listed.Size, listed.MtimeTicks)) return FileDecision::Read;
  if (!stored->Skip) return FileDecision::Unchanged;
  // A stored reason from the file rules (TooLarge, ExcludedType and the like) or Unreadable leads
  // to Read: the file no longer falls under the rules that gave it, so it is read again.
  if (IsContentDecision(*stored->Skip) && HasNeededId(*stored, track_file_ids)) {
    return FileDecision::StillSkipped;
  }
  return FileDecision::Read;
}

FileDecision Decide(const SkippedItem& listed, const Storage::IndexedFileState* stored,
                    bool track_file_ids) {
  // A row without a skip reason never equals listed.Reason, so a content-indexed row is rewritten
  // as name-only.
  if (stored && stored->Skip == listed.Reason &&
      SameListing(*stored, listed.Size, listed.MtimeTicks) &&
      HasNeededId(*stored, track_file_ids)) {
    return FileDecision::StillSkipped;
  }
  return FileDecision::StoreNameOnly;
}

}  // namespace Kest::Core::Indexing

#pragma once
// Unregisters roots, one path per Remove. Only a path that names a
// registered root exactly (by its key: the same folder however it is typed)
// is removed, with its files, folders and content; any other path comes
// back with a one-line explanation of how it relates to the roots, and
// nothing is written for it. Files on disk are never touched.
//
// One operation serves one command, on one thread. Each removal is
// committed before Remove returns, so every reported removal is durable.

#include <cstdint>
#include <string>

#include "core/roots/remove_outcome.h"

namespace Kest::Core::Storage {
class IndexWriter;
}

namespace Kest::Core::Roots {

class RemoveOperation {
 public:
  // The writer is the command's and outlives the operation.
  explicit RemoveOperation(Storage::IndexWriter& writer) : writer_(writer) {}

  // The folder need not exist. Database failures propagate; the removal
  // they interrupt is not committed.
  RemoveOutcome Remove(const std::string& path);

  // Whether the content removed so far is worth a compaction: at least one
  // content row went and at least a third as many as the index still holds.
  bool ShouldCompact();
  static bool ShouldCompact(int64_t removed_files, int64_t content_files);

  Storage::IndexWriter& Writer() { return writer_; }
  // Content rows deleted by the removals of this operation; only grows.
  int64_t RemovedFiles() const { return removed_files_; }

 private:
  Storage::IndexWriter& writer_;
  int64_t removed_files_ = 0;
};

}  // namespace Kest::Core::Roots

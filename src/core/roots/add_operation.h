#pragma once
// Turns folders named by the user into registered, fully indexed roots, one
// folder per Add, and decides everything about nesting:
// - a folder that a ready root covers (the folder itself or one above it)
//   is reported and not indexed again;
// - a covering root left in state 'indexing' by an interrupted add is
//   resumed instead of a new root being made;
// - roots strictly inside the new root are merged into it before the walk,
//   so their unchanged files are only touched.
// The volume is recorded and its change-journal position taken before the
// walk, so that a later update reads every change made during and after it.
//
// One operation serves one command, on one thread at a time. No transaction
// is open between adds: each ends with its commit.

#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>

#include "core/indexing/index_progress.h"
#include "core/indexing/indexing_options.h"
#include "core/roots/add_outcome.h"
#include "windows/journal_position.h"
#include "windows/volume_info.h"

namespace Kest::Core::Storage {
class IndexWriter;
}

namespace Kest::Core::Roots {

class AddOperation {
 public:
  // The writer, options and progress are the command's and outlive the operation.
  AddOperation(Storage::IndexWriter& writer, const Indexing::IndexingOptions& options,
               Indexing::IndexProgress& progress)
      : writer_(writer), options_(options), progress_(progress) {}

  // Adds one folder. A missing folder, a file in its place and a volume
  // that cannot be identified come back as Failed outcomes with nothing
  // written; any other failure (database, pipeline, OperationCanceledError)
  // is thrown.
  // A failure after registration leaves the root in state 'indexing', with
  // the inner roots merged and what the pipeline committed, for the next
  // add of it (or of a folder under it) to resume.
  AddOutcome Add(const std::string& path, std::stop_token token);

  // After the last add: optimises the content index when this operation
  // indexed at least one file and at least a quarter of all content-indexed
  // files (IndexedFiles * 4 >= CountFiles).
  void Finish();
  // Finish's rule, for `indexed_files` of this operation among the index's
  // `content_files`: a run that indexed a quarter of the index or more
  // leaves many small segments behind, worth merging once.
  static bool ShouldOptimize(int64_t indexed_files, int64_t content_files);

  // The volume's journal position now; none without a journal or when the
  // query fails (not a failure of the add).
  static std::optional<Windows::JournalPosition> QueryJournal(const Windows::VolumeInfo& volume);

  Storage::IndexWriter& Writer() { return writer_; }
  const Indexing::IndexingOptions& Options() const { return options_; }
  Indexing::IndexProgress& Progress() { return progress_; }
  // Files whose content the adds of this operation indexed.
  int64_t IndexedFiles() const { return indexed_files_; }

 private:
  Storage::IndexWriter& writer_;
  const Indexing::IndexingOptions& options_;
  Indexing::IndexProgress& progress_;
  int64_t indexed_files_ = 0;
};

}  // namespace Kest::Core::Roots

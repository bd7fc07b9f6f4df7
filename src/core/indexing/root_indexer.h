#pragma once
// Brings the index of one root fully up to date by walking it.
//
// A pipeline of tasks joined by bounded queues: one walker task decides
// each listed file against its stored state (Decide: mark it as seen, keep
// it by name only, or queue it for reading, at most 1024 waiting);
// max(1, processors - 1) reader tasks read and decode the queued files;
// one database-writer task, the only one that touches the IndexWriter,
// writes what the others produce (at most 256 writes waiting) and commits
// every 1000 writes. Only a complete run sweeps the root's rows it did not
// see and clears the root's names-pending flag.
//
// Failures: the writer task's failure cancels the others and ends the run
// at once. A walker or reader failure lets everything already produced be
// written and committed, then ends the run without sweep (walker first,
// then readers in order). When the last reader has ended, the file queue
// refuses further items, so the walker cannot wait for room that never comes.

#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <variant>

#include "core/indexing/file_reader.h"
#include "core/indexing/index_progress.h"
#include "core/indexing/indexing_options.h"
#include "core/indexing/root_index_result.h"
#include "core/indexing/walk_item.h"
#include "core/storage/skip_reason.h"
#include "windows/file_id.h"

namespace Kest::Core::Storage {
class IndexWriter;
}

namespace Kest::Core::Indexing {

class RootIndexer {
 public:
  // The writes the database-writer task makes, in the order it receives them.
  struct UpsertDirectory {
    DirectoryItem Directory;
    bool operator==(const UpsertDirectory&) const = default;
  };
  struct UpsertFile {
    IndexDocument Document;
    bool IsNew = false;  // the path had no stored row when the run began
    bool operator==(const UpsertFile&) const = default;
  };
  struct UpsertNameOnly {
    std::string Path;
    std::optional<Windows::FileId> Frn;
    int64_t Size = 0;
    int64_t MtimeTicks = 0;
    Storage::SkipReason Reason = Storage::SkipReason::TooLarge;
    bool IsNew = false;
    bool operator==(const UpsertNameOnly&) const = default;
  };
  struct TouchFile {
    std::string PathKey;
    bool operator==(const TouchFile&) const = default;
  };
  using WriteOp = std::variant<UpsertDirectory, UpsertFile, UpsertNameOnly, TouchFile>;

  // The reader stage: FileReader::Read, or a stand-in in tests.
  using ReadFile = std::function<FileReadResult(const FileItem&, const IndexingOptions&)>;

  // One run over a registered root. Until the run returns the writer,
  // options and progress belong to it.
  struct RunParameters {
    Storage::IndexWriter& Writer;
    int64_t RootId = 0;
    std::string RootPath;  // a full path
    IndexProgress& Progress;
    // The root's volume has a change journal, so name-only rows carry file ids.
    bool TrackFileIds = false;
    std::stop_token Token{};  // none: the run cannot be cancelled
    const IndexingOptions& Options = IndexingOptions::Default();
    ReadFile Read = FileReader::Read;
  };

  // Runs the pipeline, writing on the calling thread and walking and
  // reading on threads of its own; returns the result or throws the run's
  // failure (OperationCanceledError once the token is cancelled). Does not
  // touch the root's state. A run that writes many files makes them a bulk
  // fill of the writer and ends it after its final commit; a failed run
  // leaves the fill on, for the writer's next EndBulkFill or the next
  // writer to end.
  static RootIndexResult Run(RunParameters run);

  // The name-only write for a file whose content is not indexed. With
  // track_file_ids the row needs a file id: the given one, else the path's;
  // none when the path cannot be identified, so nothing is written.
  static std::optional<UpsertNameOnly> NameOnly(std::string path,
                                                std::optional<Windows::FileId> frn, int64_t size,
                                                int64_t mtime_ticks, Storage::SkipReason reason,
                                                bool is_new, bool track_file_ids);
};

}  // namespace Kest::Core::Indexing

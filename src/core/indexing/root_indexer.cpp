/*
 * Runs one indexing pass over a root as IndexRun. Execute loads the stored file states, starts a
 * walker thread and reader threads, and writes on the calling thread. Items flow WalkTask → files_
 * → ReadTask → writes_ → WriteTask, which calls Apply for each write. Every row the run writes or
 * touches gets the same stamp_, and only after all tasks have joined without failure does Execute
 * sweep, commit and turn the counter differences into a RootIndexResult.
 */
#include "core/indexing/root_indexer.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <exception>
#include <thread>
#include <utility>
#include <vector>

#include "core/indexing/bounded_queue.h"
#include "core/indexing/file_decision.h"
#include "core/indexing/walker.h"
#include "core/storage/index_writer.h"
#include "core/storage/path_key.h"
#include "windows/file_identity.h"
#include "windows/system_error.h"
#include "windows/utc_ticks.h"

namespace Kest::Core::Indexing {

namespace {

using Storage::IndexWriter;
using Storage::PathKey;
using Storage::SkipReason;

constexpr std::size_t kFileQueueCapacity = 1024;
constexpr std::size_t kWriteQueueCapacity = 256;
// Both this count and kBulkFillFiles are checked only at commit points, so a bulk fill starts at
// the first commit after the threshold is reached.
constexpr int kWritesPerCommit = 1000;
// A run that has written this many files is a bulk fill (an add, the
// rescan of a much changed tree): from here on the writer's settings for
// fills pay off, and the run merges once at its end. A run that writes a
// few files keeps FTS5's default merging.
constexpr int64_t kBulkFillFiles = 1000;

// IsNew is true when the path had no stored state, and it travels with the file so that Apply can
// count it as Added rather than Changed.
struct QueuedFile {
  FileItem Item;
  bool IsNew = false;
};

// One run: the state its tasks share and the tasks themselves.
class IndexRun {
 public:
  // The writer, options and progress are held by reference, so they must outlive the run. The read
  // function is moved in.
  explicit IndexRun(RootIndexer::RunParameters parameters)
      : writer_(parameters.Writer),
        root_id_(parameters.RootId),
        root_path_(std::move(parameters.RootPath)),
        options_(parameters.Options),
        progress_(parameters.Progress),
        track_file_ids_(parameters.TrackFileIds),
        read_(std::move(parameters.Read)) {}

  RootIndexResult Execute(std::stop_token caller_token);

 private:
  void WalkTask(Walker& walker, std::stop_token token);
  void ReadTask(std::stop_token token);
  // Writes until the write queue is closed and drained, then commits.
  void WriteTask(std::stop_token token);
  void Apply(const RootIndexer::WriteOp& op);
  void Send(RootIndexer::WriteOp op, const std::stop_token& token) {
    writes_.Push(std::move(op), token);
  }

  IndexWriter& writer_;
  const int64_t root_id_;
  const std::string root_path_;
  const IndexingOptions& options_;
  IndexProgress& progress_;
  const bool track_file_ids_;
  const RootIndexer::ReadFile read_;

  // This is one time value for the whole run, set before any task starts and written on every row
  // the run upserts or touches. SweepRoot is given it to tell the rows this run saw from the rest.
  int64_t stamp_ = 0;
  // It is loaded before the tasks start and then read only by the walker, so it needs no lock.
  IndexWriter::FileStates states_;  // read by the walker task only
  BoundedQueue<QueuedFile> files_{kFileQueueCapacity};
  BoundedQueue<RootIndexer::WriteOp> writes_{kWriteQueueCapacity};
  int64_t added_ = 0;    // writer task only
  int64_t changed_ = 0;  // writer task only
};

RootIndexResult IndexRun::Execute(std::stop_token caller_token) {
  auto started = std::chrono::steady_clock::now();
  // The progress counters may already hold counts from earlier work, so the result reports the
  // differences between this snapshot and the one taken after the run.
  IndexProgress::Counts before = progress_.Snapshot();
  stamp_ = Windows::UtcTicksNow();
  states_ = writer_.LoadFileStates(root_id_);
  Walker walker(options_);

  // The run has its own stop source linked to the caller's token. A caller's cancel reaches every
  // task, and a writer failure can stop the tasks without touching the caller's token.
  std::stop_source run;
  std::stop_callback link(caller_token, [&run] { run.request_stop(); });
  std::stop_token token = run.get_token();

  // This is processors minus one. For example, 8 processors give 7 readers, while 1 processor, or
  // a hardware_concurrency of 0, gives max(1, -1) = 1.
  int readers = std::max(1, static_cast<int>(std::thread::hardware_concurrency()) - 1);
  // failures[0] is the walker's, then one per reader.
  std::vector<std::exception_ptr> failures(static_cast<std::size_t>(readers) + 1);
  // When the last reader ends, files_ is closed so the walker's Push is refused instead of
  // waiting. The walker and the readers together count toward producers_left, and the last of them
  // to end closes writes_, so WriteTask's loop ends once the queue is drained.
  std::atomic<int> readers_left = readers;
  std::atomic<int> producers_left = readers + 1;
  auto producer_ended = [&] {
    if (--producers_left == 0) writes_.Close();
  };

  std::vector<std::jthread> tasks;
  try {
    tasks.emplace_back([&] {
      try {
        WalkTask(walker, token);
      } catch (...) {
        failures[0] = std::current_exception();
      }
      // The walker closes files_ whether it finished or failed, so the readers drain what is
      // queued and stop.
      files_.Close();
      producer_ended();
    });
    // Numbering starts at 1 so that failures[0] stays the walker's.
    for (std::size_t i = 1; i <= static_cast<std::size_t>(readers); ++i) {
      tasks.emplace_back([&, i] {
        try {
          ReadTask(token);
        } catch (...) {
          failures[i] = std::current_exception();
        }
        if (--readers_left == 0) files_.Close();
        producer_ended();
      });
    }
    // The writer runs on this thread. If it throws, the catch below stops and joins the other
    // tasks.
    WriteTask(token);
  } catch (...) {
    // The tasks wait on this run's token, not on their jthread's own stop token, so the stop the
    // jthread destructor requests would not reach them. This explicit request is needed before
    // clearing.
    run.request_stop();
    tasks.clear();  // joins; the other tasks' failures no longer matter
    throw;
  }
  // Joins every task before any failure is looked at. Only the first stored failure is rethrown
  // (the walker's, then the readers' in order), and the rest are dropped.
  tasks.clear();
  for (const auto& failure : failures) {
    if (failure) std::rethrow_exception(failure);
  }

  RootIndexResult result;
  // These steps run only when every task succeeded, so a failed or cancelled run never sweeps rows
  // it merely did not reach.
  result.Removed = writer_.SweepRoot(root_id_, stamp_);
  writer_.ClearNamesPending(root_id_);
  writer_.Commit();
  writer_.EndBulkFill();
  IndexProgress::Counts after = progress_.Snapshot();
  result.Elapsed = std::chrono::steady_clock::now() - started;
  result.Indexed = after.Indexed - before.Indexed;
  result.Unchanged = after.Unchanged - before.Unchanged;
  result.Skipped = after.Skipped - before.Skipped;
  result.Bytes = after.Bytes - before.Bytes;
  // The walker's counts are read only after its thread has joined, so the read does not race with
  // the walk.
  result.InaccessibleDirectories = walker.InaccessibleDirectories();
  result.TooDeepDirectories = walker.TooDeepDirectories();
  result.Added = added_;
  result.Changed = changed_;
  return result;
}

// Folders are sent straight to the writer. Only files count as Scanned, and each file is looked up
// in the stored states by its path key, which is also the key a TouchFile carries.
void IndexRun::WalkTask(Walker& walker, std::stop_token token) {
  for (const WalkItem& item : walker.Walk(root_path_, token)) {
    if (const auto* folder = std::get_if<DirectoryItem>(&item)) {
      Send(RootIndexer::UpsertDirectory{*folder}, token);
      continue;
    }
    ++progress_.Scanned;
    const std::string& path = PathOf(item);
    std::string key = PathKey::Of(path);
    auto found = states_.find(key);
    const Storage::IndexedFileState* stored = found == states_.end() ? nullptr : &found->second;
    const auto* skipped = std::get_if<SkippedItem>(&item);
    const auto* file = std::get_if<FileItem>(&item);
    // Directories were handled above, so exactly one of skipped and file is non-null here.
    switch (skipped ? Decide(*skipped, stored, track_file_ids_)
                    : Decide(*file, stored, track_file_ids_)) {
      case FileDecision::Unchanged:
        ++progress_.Unchanged;
        Send(RootIndexer::TouchFile{std::move(key)}, token);
        break;
      case FileDecision::StillSkipped:
        ++progress_.Skipped;
        Send(RootIndexer::TouchFile{std::move(key)}, token);
        break;
      case FileDecision::StoreNameOnly:
        ++progress_.Skipped;
        // A nullopt frn makes NameOnly look up the path's id when ids are tracked. If that lookup
        // fails, nothing is sent for this file.
        if (auto op = RootIndexer::NameOnly(path, std::nullopt, skipped->Size, skipped->MtimeTicks,
                                            skipped->Reason, !stored, track_file_ids_)) {
          Send(std::move(*op), token);
        }
        break;
      case FileDecision::Read:
        // Refused only when every reader has ended: the run fails with theirs.
        if (!files_.Push({*file, !stored}, token)) return;
        break;
    }
  }
}

// Runs until Pop returns no item. A file the reader refuses counts as Skipped and is stored by
// name, with the file id from the read result when it has one.
void IndexRun::ReadTask(std::stop_token token) {
  while (auto queued = files_.Pop(token)) {
    const FileItem& item = queued->Item;
    FileReadResult read = read_(item, options_);
    if (auto* document = std::get_if<IndexDocument>(&read)) {
      Send(RootIndexer::UpsertFile{std::move(*document), queued->IsNew}, token);
      continue;
    }
    ++progress_.Skipped;
    const SkippedFile& skipped = std::get<SkippedFile>(read);
    if (auto op = RootIndexer::NameOnly(item.Path, skipped.Frn, item.Size, item.MtimeTicks,
                                        skipped.Reason, queued->IsNew, track_file_ids_)) {
      Send(std::move(*op), token);
    }
  }
}

// For example, 2500 writes commit after 1000 and after 2000, and the commit after the loop writes
// the last 500. BeginBulkFill is called again at every later commit once the threshold is met.
void IndexRun::WriteTask(std::stop_token token) {
  int since_commit = 0;
  while (auto op = writes_.Pop(token)) {
    Apply(*op);
    if (++since_commit == kWritesPerCommit) {
      writer_.Commit();
      since_commit = 0;
      if (added_ + changed_ >= kBulkFillFiles) writer_.BeginBulkFill();
    }
  }
  writer_.Commit();
}

// Only content upserts add to Indexed and Bytes. Both content and name-only upserts count as Added
// or Changed, while folders and touches change no counter.
void IndexRun::Apply(const RootIndexer::WriteOp& op) {
  if (const auto* folder = std::get_if<RootIndexer::UpsertDirectory>(&op)) {
    writer_.UpsertDirectory(root_id_, folder->Directory.Path, folder->Directory.Frn, stamp_);
  } else if (const auto* content = std::get_if<RootIndexer::UpsertFile>(&op)) {
    const FileItem& file = content->Document.File;
    writer_.UpsertFile(root_id_, file.Path, content->Document.Frn, file.Size, file.MtimeTicks,
                       content->Document.Text, stamp_);
    ++progress_.Indexed;
    progress_.Bytes += file.Size;
    ++(content->IsNew ? added_ : changed_);
  } else if (const auto* name = std::get_if<RootIndexer::UpsertNameOnly>(&op)) {
    writer_.UpsertNameOnly(root_id_, name->Path, name->Frn, name->Size, name->MtimeTicks,
                           name->Reason, stamp_);
    ++(name->IsNew ? added_ : changed_);
  } else {
    // TouchFile is the only alternative left in WriteOp.
    writer_.TouchFile(std::get<RootIndexer::TouchFile>(op).PathKey, root_id_, stamp_);
  }
}

}  // namespace

// The token is copied before parameters is moved into IndexRun, because the move leaves parameters
// unusable for this.
RootIndexResult RootIndexer::Run(RunParameters parameters) {
  std::stop_token token = parameters.Token;
  IndexRun run(std::move(parameters));
  return run.Execute(std::move(token));
}

// There are three cases. Without tracking, a given id is dropped. With tracking, a given id is
// kept, and otherwise the path's id is looked up. Only a SystemError from that lookup yields
// nullopt; any other exception propagates.
std::optional<RootIndexer::UpsertNameOnly> RootIndexer::NameOnly(std::string path,
                                                                 std::optional<Windows::FileId> frn,
                                                                 int64_t size, int64_t mtime_ticks,
                                                                 SkipReason reason, bool is_new,
                                                                 bool track_file_ids) {
  if (!track_file_ids) {
    frn.reset();
  } else if (!frn) {
    try {
      frn = Windows::FileIdentity::OfPath(path);
    } catch (const Windows::SystemError&) {
      return std::nullopt;
    }
  }
  return UpsertNameOnly{std::move(path), frn, size, mtime_ticks, reason, is_new};
}

}  // namespace Kest::Core::Indexing

#pragma once
// SearchEngine runs one content search. The index only narrows the
// candidates: the files whose trigrams match the pattern's literal query,
// or every content-indexed file when the pattern has none. Those under the
// requested roots that pass the globs are verified in batches of BatchSize
// on a fixed set of threads, each file read again from disk, decoded and
// matched line by line; what is reported always comes from the file's
// current content.
//
// Results reach the caller on the calling thread in candidate order,
// whatever order the threads finish in, so the caller's output needs no
// locking; the batch callback follows each non-empty batch so that the
// caller can flush. At most four batches of paths and results are held at a
// time: the threads run ahead of the batch being handed over.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "core/query/line_pieces.h"
#include "core/query/search_pattern.h"
#include "core/query/search_request.h"
#include "core/query/search_result.h"
#include "core/storage/index_reader.h"
#include "core/storage/root_record.h"
#include "windows/shared_read_file.h"

namespace Kest::Core::Query {

class SearchEngine {
 public:
  static constexpr std::size_t BatchSize = 256;

  using ResultCallback = std::function<void(const FileResult&)>;
  using BatchCallback = std::function<void()>;
  // Opens a file for verifying; a Windows::SystemError when that fails.
  using OpenFile = std::function<std::unique_ptr<Windows::SharedReadFile>(const std::string& path)>;

  // What one verifying thread reuses from file to file.
  struct Buffers {
    ReadBuffer Bytes;
    std::string Text;  // when the bytes are not well-formed UTF-8
  };

  // The counters of one run. The calling thread alone raises the first four;
  // the verifying threads raise the atomic two.
  struct Totals {
    int64_t Candidates = 0;
    int64_t FilesSearched = 0;
    int64_t FilesMatched = 0;
    int64_t Matches = 0;
    std::atomic<int32_t> Unreadable{0};
    std::atomic<int32_t> TimedOut{0};
    std::atomic<int32_t> EngineFailed{0};
    // The reason of the first engine failure; set once, under the mutex.
    std::mutex FailureMutex;
    std::string EngineFailure;
  };

  // The reader is used by the calling thread of Run only. open is for tests
  // that watch which files are read.
  explicit SearchEngine(const Storage::IndexReader& reader, OpenFile open = OpenShared)
      : reader_(reader), open_(std::move(open)) {}

  // The request must carry a pattern. Returns when every candidate has been
  // handled. OperationCanceledError when the token is cancelled (results
  // already handed over stay handed); failures of the reader, of a callback
  // and of verifying (other than reading and time-outs) leave as they are,
  // and nothing more of that batch is emitted.
  SearchSummary Run(const SearchRequest& request, const ResultCallback& on_result,
                    std::stop_token token, const BatchCallback& on_batch = {}) const;

  // Verifies one file, read a piece at a time (LinePieces). None when it no
  // longer exists (nothing counted), is unreadable or its matches do not fit
  // in memory (Unreadable + 1), is
  // binary now, timed out (TimedOut + 1, matches counted so far dropped) or
  // has no match. With first_match_per_line (SearchRequest::FirstMatchPerLine)
  // a line's first match settles it: Count is then MatchingLines, and no
  // lines are collected.
  static std::optional<FileResult> SearchFile(const std::string& path, const SearchPattern& pattern,
                                              int32_t max_per_file, bool collect_lines,
                                              Totals& totals, Buffers& buffers,
                                              const OpenFile& open = OpenShared,
                                              bool first_match_per_line = false);

  // Whether a candidate lies under the request's roots and passes its globs,
  // tested on its path relative to the innermost root (roots innermost first).
  static bool IsSelected(const std::string& path, const SearchRequest& request,
                         std::span<const Storage::RootRecord> roots);

  // The path relative to the innermost root that holds it, with "/" between
  // its parts; none when it lies under no root or is a root itself.
  static std::optional<std::string> RelativeToRoot(std::string_view path, std::string_view path_key,
                                                   std::span<const Storage::RootRecord> roots);

  // The roots by key length, longest first, equal lengths in their given
  // order: the first that covers a path is its innermost root.
  static std::vector<Storage::RootRecord> InnermostFirst(std::vector<Storage::RootRecord> roots);

  // The file opened sharing read access only: a file that another program
  // holds open for writing is unreadable (Windows).
  static std::unique_ptr<Windows::SharedReadFile> OpenShared(const std::string& path);

 private:
  const Storage::IndexReader& reader_;
  OpenFile open_;
};

}  // namespace Kest::Core::Query

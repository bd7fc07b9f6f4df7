#pragma once
// SearchEngine runs one content search. The index only narrows the
// candidates: the files whose trigrams match the pattern's literal query,
// or every content-indexed file when the pattern has none. Those under the
// requested roots that pass the globs are verified on a fixed set of
// threads, each file read again from disk, decoded and matched line by
// line; what is reported always comes from the file's current content.
//
// Results reach the caller on the calling thread in candidate order,
// whatever order the threads finish in, so the caller's output needs no
// locking. They flow as they are verified: the file at the head of the
// order is passed on while later files are still being matched, and one
// with a great many matches is passed on in parts as it is matched. What is
// held stays bounded by file and line sizes, never by the number of
// matches: a window of at most WindowSize paths, and the matches of files
// not yet passed on up to FileBudget each and TotalBudget in all; a file
// past those waits until it is at the head. A file whose matches stay
// within FileBudget is passed on only once it is done, so a file given up
// (unreadable, timed out) is dropped whole; only one that streams can have
// had lines passed on before it failed.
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
  // Files passed on between two calls of the flush callback at most, when
  // the calling thread never has to wait.
  static constexpr std::size_t BatchSize = 256;
  static constexpr std::size_t WindowSize = 4 * BatchSize;
  // What holding a file's matches may cost before it waits for its turn,
  // and what the matches of all files waiting for theirs may cost.
  static constexpr std::size_t FileBudget = std::size_t{1} << 20;
  static constexpr std::size_t TotalBudget = std::size_t{32} << 20;
  // SearchFile hands matches over once holding them costs this much.
  static constexpr std::size_t ChunkBytes = std::size_t{128} << 10;
  // When lines are kept, a piece is matched this much at a time (whole
  // lines), so that one call collects no more than about one match a byte.
  static constexpr std::size_t SegmentBytes = std::size_t{16} << 10;

  // Gets each matching file, or each part of one: a file whose matches
  // stream comes as several results in a row with the same path, each with
  // the next matches in text order and Count their number; MatchingLines is
  // the file's own on the last part only. Only searches that keep lines
  // split a file.
  using ResultCallback = std::function<void(const FileResult&)>;
  // Called when what was passed on should leave the process: before the
  // calling thread waits for more, and after at most BatchSize files.
  using BatchCallback = std::function<void()>;
  // Where SearchFile hands a file's matches over as it goes: the next of
  // them in text order (to be taken out of the vector) and what holding
  // them costs in bytes. It may wait, and throws to give the file up.
  using ChunkCallback = std::function<void(std::vector<LineMatch>& matches, std::size_t bytes)>;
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
  // already handed over stay handed, nothing more is); failures of the
  // reader, of a callback and of verifying (other than reading and
  // time-outs) leave as they are, and nothing more is handed over.
  SearchSummary Run(const SearchRequest& request, const ResultCallback& on_result,
                    std::stop_token token, const BatchCallback& on_batch = {}) const;

  // Verifies one file, read a piece at a time (LinePieces). None when it no
  // longer exists (nothing counted), is unreadable or its matches do not fit
  // in memory (Unreadable + 1), is binary now, timed out (TimedOut + 1,
  // matches counted so far dropped) or has no match; matches handed to
  // on_chunk before are void then. Otherwise Count is the file's and
  // Matches holds those not handed to on_chunk. OperationCanceledError once
  // stop is requested: looked at between pieces of the file and, when lines
  // are kept, every SegmentBytes or so.
  // With first_match_per_line (SearchRequest::FirstMatchPerLine) a line's
  // first match settles it: Count is then MatchingLines, and no lines are
  // collected.
  static std::optional<FileResult> SearchFile(const std::string& path, const SearchPattern& pattern,
                                              int32_t max_per_file, bool collect_lines,
                                              Totals& totals, Buffers& buffers,
                                              const OpenFile& open = OpenShared,
                                              std::stop_token stop = {},
                                              const ChunkCallback& on_chunk = {},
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

#include "core/query/search_engine.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include "base/errors.h"
#include "core/indexing/text_decoder.h"
#include "core/query/line_pieces.h"
#include "core/storage/path_key.h"
#include "core/text/path_compare.h"
#include "core/text/pcre2_regex.h"
#include "windows/path_util.h"
#include "windows/shared_read_file.h"
#include "windows/system_error.h"

namespace Kest::Core::Query {

using Storage::PathKey;
using Storage::RootRecord;

namespace {

constexpr int32_t kNoLimit = std::numeric_limits<int32_t>::max();

// One run. Candidates join a window of up to kWindow paths; a fixed set of
// threads, started at the first candidate, verifies them in order of
// arrival, and the calling thread hands the results over a whole batch at a
// time, in candidate order. The window lets the threads run ahead while the
// slowest file of a batch finishes. Every wait is bounded, so a lost
// wake-up costs a moment, never a hang.
class RunState {
 public:
  RunState(const SearchRequest& request, const SearchEngine::OpenFile& open,
           const SearchEngine::ResultCallback& on_result,
           const SearchEngine::BatchCallback& on_batch, std::stop_token token)
      : request_(request),
        open_(open),
        on_result_(on_result),
        on_batch_(on_batch),
        token_(std::move(token)),
        max_per_file_(request.FilesWithMatches ? 1 : request.MaxCountPerFile.value_or(kNoLimit)) {}

  ~RunState() {
    {
      std::lock_guard lock(mutex_);
      closing_ = true;
    }
    work_ready_.notify_all();
    // The threads join here, before what they use goes.
  }

  SearchEngine::Totals& Totals() { return totals_; }

  void Add(const std::string& path) {
    if (workers_.empty()) Start();
    std::unique_lock lock(mutex_);
    entries_.push_back(Entry{path, std::nullopt, false});
    if (idle_ > 0) work_ready_.notify_one();
    // Hand over every finished batch; wait only when the window is full.
    while (done_ >= SearchEngine::BatchSize) HandOver(lock, SearchEngine::BatchSize);
    while (entries_.size() >= kWindow) HandOver(lock, SearchEngine::BatchSize);
  }

  void Finish() {
    std::unique_lock lock(mutex_);
    while (!entries_.empty()) {
      HandOver(lock, std::min(entries_.size(), SearchEngine::BatchSize));
    }
  }

 private:
  static constexpr std::size_t kWindow = 4 * SearchEngine::BatchSize;
  static constexpr std::chrono::milliseconds kWaitStep{50};

  struct Entry {
    std::string Path;
    std::optional<FileResult> Result;
    bool Done;
  };

  void Start() {
    const unsigned count = std::max(1u, std::thread::hardware_concurrency());
    for (unsigned i = 0; i < count; ++i) workers_.emplace_back([this] { Work(); });
  }

  // Takes up the entries in order. A deque keeps the taken entry in place
  // while the lock is let go: only finished entries leave it.
  void Work() {
    SearchEngine::Buffers buffers;
    std::unique_lock lock(mutex_);
    for (;;) {
      while (!closing_ && !error_ && !token_.stop_requested() && claimed_ == entries_.size()) {
        ++idle_;
        work_ready_.wait_for(lock, kWaitStep);
        --idle_;
      }
      if (closing_ || error_ || token_.stop_requested()) return;
      Entry& entry = entries_[claimed_++];
      lock.unlock();
      std::optional<FileResult> result;
      std::exception_ptr error;
      try {
        result = SearchEngine::SearchFile(entry.Path, *request_.Pattern, max_per_file_,
                                          request_.WantsLines(), totals_, buffers, open_,
                                          request_.FirstMatchPerLine());
      } catch (...) {
        error = std::current_exception();
      }
      lock.lock();
      entry.Result = std::move(result);
      entry.Done = true;
      while (done_ < claimed_ && entries_[done_].Done) ++done_;
      if (error && !error_) error_ = error;
      if (error_ || (wanted_ > 0 && done_ >= wanted_)) work_done_.notify_one();
    }
  }

  // Waits for the first size entries, then passes their results on without
  // the lock, so the callbacks may take their time. Once the token is
  // cancelled nothing more is passed on, not even the rest of a batch; the
  // files still under way finish unseen while the threads join.
  void HandOver(std::unique_lock<std::mutex>& lock, std::size_t size) {
    while (done_ < size) {
      if (error_) std::rethrow_exception(error_);
      ThrowIfCancelled();
      wanted_ = size;
      work_done_.wait_for(lock, kWaitStep);
      wanted_ = 0;
    }
    if (error_) std::rethrow_exception(error_);
    std::vector<std::optional<FileResult>> results;
    results.reserve(size);
    for (std::size_t i = 0; i < size; ++i) {
      results.push_back(std::move(entries_.front().Result));
      entries_.pop_front();
    }
    claimed_ -= size;
    done_ -= size;
    lock.unlock();
    for (std::optional<FileResult>& result : results) {
      ThrowIfCancelled();
      ++totals_.FilesSearched;
      if (result) {
        ++totals_.FilesMatched;
        totals_.Matches += result->Count;
        on_result_(*result);
      }
    }
    ThrowIfCancelled();
    if (on_batch_) on_batch_();
    lock.lock();
  }

  void ThrowIfCancelled() const {
    if (token_.stop_requested()) throw OperationCanceledError();
  }

  const SearchRequest& request_;
  const SearchEngine::OpenFile& open_;
  const SearchEngine::ResultCallback& on_result_;
  const SearchEngine::BatchCallback& on_batch_;
  std::stop_token token_;
  const int32_t max_per_file_;
  SearchEngine::Totals totals_;

  std::mutex mutex_;
  std::condition_variable work_ready_;
  std::condition_variable work_done_;
  // The window, in candidate order. Its first claimed_ entries were taken
  // up, its first done_ are finished: done_ <= claimed_ <= entries_.size().
  std::deque<Entry> entries_;
  std::size_t claimed_ = 0;
  std::size_t done_ = 0;
  std::size_t wanted_ = 0;  // done_ the calling thread waits for, or 0
  std::size_t idle_ = 0;    // threads waiting for an entry
  bool closing_ = false;
  std::exception_ptr error_;
  std::vector<std::jthread> workers_;  // last, so they join first
};

}  // namespace

SearchSummary SearchEngine::Run(const SearchRequest& request, const ResultCallback& on_result,
                                std::stop_token token, const BatchCallback& on_batch) const {
  const auto started = std::chrono::steady_clock::now();
  const std::vector<RootRecord> roots = InnermostFirst(reader_.ListRoots());
  const LiteralQuery& query = request.Pattern->Query();
  std::optional<std::string> match;
  if (!query.As<LiteralQuery::Anything>()) match = query.Render();

  RunState run(request, open_, on_result, on_batch, token);
  SearchEngine::Totals& totals = run.Totals();
  for (const std::string& path : reader_.CandidatePaths(match)) {
    if (token.stop_requested()) throw OperationCanceledError();
    ++totals.Candidates;
    if (IsSelected(path, request, roots)) run.Add(path);
  }
  run.Finish();

  return SearchSummary{
      .Candidates = totals.Candidates,
      .FilesSearched = totals.FilesSearched,
      .FilesMatched = totals.FilesMatched,
      .Matches = totals.Matches,
      .Unreadable = totals.Unreadable.load(),
      .TimedOut = totals.TimedOut.load(),
      .FullScan = !match,
      .Elapsed = std::chrono::steady_clock::now() - started,
      .EngineFailed = totals.EngineFailed.load(),
      .EngineFailure = totals.EngineFailure,
  };
}

std::optional<FileResult> SearchEngine::SearchFile(
    const std::string& path, const SearchPattern& pattern, int32_t max_per_file, bool collect_lines,
    Totals& totals, Buffers& buffers, const OpenFile& open, bool first_match_per_line) {
  std::vector<LineMatch> lines;
  int32_t count = 0;
  int32_t matching_lines = 0;
  try {
    std::unique_ptr<Windows::SharedReadFile> file = open(path);
    LinePieces pieces(*file, file->Length(), buffers.Bytes);
    int32_t lines_before = 0;  // in the pieces before this one
    while (std::optional<std::string_view> piece = pieces.Next()) {
      std::string_view text;
      if (pieces.IsFirst()) {
        auto decoded = Indexing::TextDecoder::DecodeView(*piece, buffers.Text, kNoLimit);
        const auto* decoded_text = std::get_if<std::string_view>(&decoded);
        if (!decoded_text) return std::nullopt;  // binary now
        text = *decoded_text;
      } else {
        text = Indexing::TextDecoder::DecodeUtf8(*piece, buffers.Text);
      }
      if (first_match_per_line) {
        count += pattern.CountMatchingLines(text);
        matching_lines = count;
        continue;
      }
      std::size_t first_new = lines.size();
      count += pattern.Match(text, max_per_file - count, collect_lines ? &lines : nullptr,
                             &matching_lines);
      for (std::size_t i = first_new; i < lines.size(); ++i) lines[i].Line += lines_before;
      if (count >= max_per_file) break;
      if (collect_lines) {
        lines_before += static_cast<int32_t>(std::count(text.begin(), text.end(), '\n'));
      }
    }
  } catch (const Windows::SystemError& error) {
    // Gone since it was indexed: nothing to report.
    if (!error.IsNotFound()) totals.Unreadable.fetch_add(1, std::memory_order_relaxed);
    return std::nullopt;
  } catch (const std::bad_alloc&) {
    // Its matches do not fit in memory (a file that grew far past the size
    // indexed): given up like a file that cannot be read, not the search.
    totals.Unreadable.fetch_add(1, std::memory_order_relaxed);
    return std::nullopt;
  } catch (const Text::RegexTimeoutError&) {
    totals.TimedOut.fetch_add(1, std::memory_order_relaxed);
    return std::nullopt;
  } catch (const Text::RegexMatchError& error) {
    if (totals.EngineFailed.fetch_add(1, std::memory_order_relaxed) == 0) {
      std::lock_guard lock(totals.FailureMutex);
      totals.EngineFailure = error.what();
    }
    return std::nullopt;
  }
  if (count == 0) return std::nullopt;
  return FileResult{path, count, std::move(lines), matching_lines};
}

bool SearchEngine::IsSelected(const std::string& path, const SearchRequest& request,
                              std::span<const RootRecord> roots) {
  if (request.RootKeys.empty() && !request.Globs) return true;
  const std::string key = PathKey::Of(path);
  if (!request.RootKeys.empty() && std::none_of(request.RootKeys.begin(), request.RootKeys.end(),
                                                [&](const std::string& root_key) {
                                                  return PathKey::IsSameOrUnder(key, root_key);
                                                })) {
    return false;
  }
  if (!request.Globs) return true;
  std::optional<std::string> relative = RelativeToRoot(path, key, roots);
  return relative && request.Globs->Includes(*relative, false);
}

std::optional<std::string> SearchEngine::RelativeToRoot(std::string_view path,
                                                        std::string_view path_key,
                                                        std::span<const RootRecord> roots) {
  const char separator = Windows::PathUtil::Separator;
  auto root = std::find_if(roots.begin(), roots.end(), [&](const RootRecord& candidate) {
    return PathKey::IsSameOrUnder(path_key, candidate.PathKey);
  });
  if (root == roots.end()) return std::nullopt;
  std::optional<std::string_view> below = Text::PathBelow(path, root->Path);
  if (!below || below->empty()) return std::nullopt;
  std::string relative(*below);
  if (separator != '/') std::replace(relative.begin(), relative.end(), separator, '/');
  return relative;
}

std::vector<RootRecord> SearchEngine::InnermostFirst(std::vector<RootRecord> roots) {
  std::stable_sort(roots.begin(), roots.end(), [](const RootRecord& a, const RootRecord& b) {
    return a.PathKey.size() > b.PathKey.size();
  });
  return roots;
}

std::unique_ptr<Windows::SharedReadFile> SearchEngine::OpenShared(const std::string& path) {
  return std::make_unique<Windows::SharedReadFile>(path, Windows::FileShare::Read);
}

}  // namespace Kest::Core::Query

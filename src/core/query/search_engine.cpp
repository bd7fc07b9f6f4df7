#include "core/query/search_engine.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <iterator>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <span>
#include <stop_token>
#include <thread>
#include <utility>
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

// What holding matches costs: the LineMatch, and once per line its shared
// text with what the heap adds to its block: the count of users, the
// block's header and rounding.
// counted is the text of a line whose cost was counted already.
std::size_t HoldingCost(std::span<const LineMatch> matches, const char* counted = nullptr) {
  constexpr std::size_t kLineOverhead = 48;
  std::size_t bytes = matches.size() * sizeof(LineMatch);
  const char* line = counted;
  for (const LineMatch& match : matches) {
    std::string_view text = match.Text;
    if (text.data() != line) {
      line = text.data();
      bytes += text.size() + kLineOverhead;
    }
  }
  return bytes;
}

// Forwards the caller's cancellation to the run's own stop.
struct RequestStop {
  std::stop_source* Source;
  void operator()() const { Source->request_stop(); }
};

// One run. Candidates join a window of up to WindowSize paths; a fixed set
// of threads, started at the first candidate, verifies them in order of
// arrival, handing matches over in chunks as they go, and the calling
// thread passes on the head of the window as far as it may. The window lets
// the threads run ahead while the head's file is still being matched. Every
// wait is bounded, so a lost wake-up costs a moment, never a hang.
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
        forward_stop_(token_, RequestStop{&stop_}),
        max_per_file_(request.FilesWithMatches ? 1 : request.MaxCountPerFile.value_or(kNoLimit)) {}

  ~RunState() {
    stop_.request_stop();
    std::lock_guard lock(mutex_);
    work_ready_.notify_all();
    room_.notify_all();
    // The threads join here, before what they use goes.
  }

  SearchEngine::Totals& Totals() { return totals_; }

  void Add(const std::string& path) {
    if (workers_.empty()) Start();
    std::unique_lock lock(mutex_);
    entries_.emplace_back().Path = path;
    if (idle_ > 0) work_ready_.notify_one();
    // When the window is full, wait until a batch of it has gone, so the
    // calling thread wakes once a batch, not once a file. Otherwise pass on
    // what is ready a batch at a time, or once a FlushStep, so that reading
    // candidates goes on between.
    if (entries_.size() >= SearchEngine::WindowSize) {
      PassOn(lock, SearchEngine::WindowSize - SearchEngine::BatchSize);
    } else if (done_ >= SearchEngine::BatchSize ||
               (done_ > 0 && std::chrono::steady_clock::now() - passed_ >= kFlushStep)) {
      PassOn(lock, SearchEngine::WindowSize - 1);
    }
  }

  void Finish() {
    std::unique_lock lock(mutex_);
    PassOn(lock, 0);
  }

 private:
  static constexpr std::chrono::milliseconds kWaitStep{50};
  static constexpr std::chrono::milliseconds kFlushStep{10};
  // Matches passed on are freed by the verifying threads, which took their
  // memory, rather than by the calling thread, which writes every match
  // out; past this much waiting to be freed it frees them itself.
  static constexpr std::size_t kMostSpentBytes = SearchEngine::FileBudget;

  struct Entry {
    std::string Path;
    // Handed over by the verifying thread, not yet passed on.
    std::deque<std::vector<LineMatch>> Chunks;
    std::size_t HeldBytes = 0;
    // Held past FileBudget once: passed on as it comes when at the head,
    // no longer dropped whole should it fail.
    bool Streaming = false;
    bool PassedOn = false;  // some part of it was
    std::optional<FileResult> Result;
    bool Done = false;
  };

  void Start() {
    const unsigned count = std::max(1u, std::thread::hardware_concurrency());
    for (unsigned i = 0; i < count; ++i) workers_.emplace_back([this] { Work(); });
  }

  // Takes up the entries in order. A deque keeps the taken entry in place
  // while the lock is let go: only the head leaves it, and only when done.
  void Work() {
    SearchEngine::Buffers buffers;
    std::unique_lock lock(mutex_);
    for (;;) {
      // Past the budget only the head may be taken up.
      while (!stop_.stop_requested() && !error_ &&
             (claimed_ == entries_.size() ||
              (claimed_ > 0 && held_bytes_ > SearchEngine::TotalBudget))) {
        ++idle_;
        work_ready_.wait_for(lock, kWaitStep);
        --idle_;
      }
      if (stop_.stop_requested() || error_) return;
      Entry& entry = entries_[claimed_++];
      std::vector<std::vector<LineMatch>> spent = TakeSpent();
      lock.unlock();
      spent.clear();
      std::optional<FileResult> result;
      std::exception_ptr error;
      SearchEngine::ChunkCallback on_chunk;
      if (request_.WantsLines()) {
        on_chunk = [&](std::vector<LineMatch>& matches, std::size_t bytes) {
          Hold(entry, matches, bytes);
        };
      }
      try {
        result = SearchEngine::SearchFile(entry.Path, *request_.Pattern, max_per_file_,
                                          request_.WantsLines(), totals_, buffers, open_,
                                          stop_.get_token(), on_chunk,
                                          request_.FirstMatchPerLine());
      } catch (const OperationCanceledError&) {
        if (stop_.stop_requested()) return;
        error = std::current_exception();
      } catch (...) {
        error = std::current_exception();
      }
      const std::size_t bytes =
          result ? HoldingCost(result->Matches) +
                       (result->Matches.capacity() - result->Matches.size()) * sizeof(LineMatch)
                 : 0;
      lock.lock();
      entry.Result = std::move(result);
      entry.HeldBytes += bytes;
      held_bytes_ += bytes;
      entry.Done = true;
      while (done_ < claimed_ && entries_[done_].Done) ++done_;
      if (error && !error_) error_ = error;
      if (error_ || (wanted_ > 0 && done_ >= wanted_)) work_done_.notify_one();
    }
  }

  // Takes a chunk of an entry's matches, then makes its thread wait while
  // the file holds more than its budget, or, unless it is at the head, while
  // all files together hold more than theirs. The head never waits for the
  // others, and the calling thread passes its chunks on, so no wait lasts.
  void Hold(Entry& entry, std::vector<LineMatch>& matches, std::size_t bytes) {
    std::vector<std::vector<LineMatch>> spent;  // freed once the lock is let go
    std::unique_lock lock(mutex_);
    spent = TakeSpent();
    entry.Chunks.push_back(std::move(matches));
    matches.clear();
    entry.HeldBytes += bytes;
    held_bytes_ += bytes;
    if (entry.HeldBytes > SearchEngine::FileBudget) entry.Streaming = true;
    for (;;) {
      if (stop_.stop_requested()) throw OperationCanceledError();
      const bool head = &entry == &entries_.front();
      if (head && entry.Streaming) work_done_.notify_one();
      const bool over = head ? entry.HeldBytes > SearchEngine::FileBudget
                             : entry.Streaming || held_bytes_ > SearchEngine::TotalBudget;
      if (!over) return;
      ++waiting_for_room_;
      room_.wait_for(lock, kWaitStep);
      --waiting_for_room_;
    }
  }

  // Passes on the head of the window for as long as it is ready: a done
  // file whole, a streaming one as far as it has come. Returns when the head
  // is not ready and the window holds at most keep entries; waits for the
  // head otherwise, after flushing what was passed on. Once the token is
  // cancelled or a thread has failed nothing more is passed on; the files
  // still under way are stopped while the threads join.
  void PassOn(std::unique_lock<std::mutex>& lock, std::size_t keep) {
    while (!entries_.empty()) {
      if (error_) std::rethrow_exception(error_);
      ThrowIfCancelled();
      Entry& head = entries_.front();
      if (head.Done || (head.Streaming && !head.Chunks.empty())) {
        PassOnHead(lock);
        continue;
      }
      if (entries_.size() <= keep) return;
      // What was passed on leaves before a wait, but at most once a
      // FlushStep: a write for each file that makes the writer wait would
      // cost more than the files.
      const auto now = std::chrono::steady_clock::now();
      if (unflushed_ && now - flushed_ >= kFlushStep) {
        Flush(lock);
        continue;
      }
      // Woken once a batch is done rather than once a file, or after a
      // FlushStep, so what is ready still leaves soon.
      wanted_ = std::min(entries_.size() - keep, SearchEngine::BatchSize);
      work_done_.wait_for(lock, kFlushStep);
      wanted_ = 0;
    }
  }

  // What leaves the window at once: the head's chunks, and its result when
  // it is done.
  struct Ready {
    std::string Path;
    std::deque<std::vector<LineMatch>> Chunks;
    std::optional<FileResult> Result;
    bool Done = false;
    bool Pass = false;
    bool First = false;
    std::size_t Bytes = 0;
  };

  // Passes on the ready files at the head, up to a batch, under one taking
  // of the lock: the threads finish files faster than one lock a file
  // would let the calling thread keep up with.
  void PassOnHead(std::unique_lock<std::mutex>& lock) {
    passed_ = std::chrono::steady_clock::now();
    std::vector<Ready> ready;
    const bool over_budget = held_bytes_ > SearchEngine::TotalBudget;
    // Up to the next flush, which comes at least every BatchSize files.
    const std::size_t most =
        since_flush_ < SearchEngine::BatchSize ? SearchEngine::BatchSize - since_flush_ : 1;
    ready.reserve(std::min(most, entries_.size()));  // a Ready is copied when it moves
    while (!entries_.empty() && ready.size() < most) {
      Entry& head = entries_.front();
      if (!head.Done && !(head.Streaming && !head.Chunks.empty())) break;
      Ready& next = ready.emplace_back();
      next.Chunks = std::move(head.Chunks);
      head.Chunks.clear();
      next.Bytes = std::exchange(head.HeldBytes, 0);
      held_bytes_ -= next.Bytes;
      next.Path = head.Path;
      next.Done = head.Done;
      // A file given up is dropped, save for the parts of it already passed
      // on, which only a streaming one can have.
      next.Pass = next.Done ? head.Result.has_value() : head.Streaming;
      next.First = next.Pass && !std::exchange(head.PassedOn, true);
      if (!next.Done) break;  // its thread is still at it
      next.Result = std::move(head.Result);
      entries_.pop_front();
      --claimed_;
      --done_;
    }
    // Only threads held back by the budgets wait for room.
    if (waiting_for_room_ > 0) room_.notify_all();
    if (over_budget && idle_ > 0) work_ready_.notify_all();
    lock.unlock();
    std::vector<std::vector<LineMatch>> spent;
    std::size_t bytes = 0;
    for (Ready& file : ready) {
      bytes += file.Bytes;
      if (!file.Pass) continue;
      for (std::vector<LineMatch>& chunk : file.Chunks) {
        FileResult part{file.Path, static_cast<int32_t>(chunk.size()), std::move(chunk), 0};
        Pass(part, std::exchange(file.First, false));
        spent.push_back(std::move(part.Matches));
      }
      if (file.Result) {
        FileResult& result = *file.Result;
        // Parts already passed on carry the rest of the file's matches.
        if (request_.WantsLines()) result.Count = static_cast<int32_t>(result.Matches.size());
        if (file.First || !result.Matches.empty()) Pass(result, file.First);
        spent.push_back(std::move(result.Matches));
      }
    }
    lock.lock();
    if (spent_bytes_ + bytes <= kMostSpentBytes) {
      spent_bytes_ += bytes;
      std::move(spent.begin(), spent.end(), std::back_inserter(spent_));
    } else {
      lock.unlock();
      spent.clear();
      lock.lock();
    }
    for (const Ready& file : ready) {
      if (!file.Done) continue;
      ++totals_.FilesSearched;
      if (++since_flush_ >= SearchEngine::BatchSize && unflushed_) Flush(lock);
    }
  }

  // Takes the matches passed on for freeing outside the lock.
  std::vector<std::vector<LineMatch>> TakeSpent() {
    std::vector<std::vector<LineMatch>> spent;
    spent.swap(spent_);
    spent_bytes_ = 0;
    return spent;
  }

  void Pass(const FileResult& part, bool first) {
    ThrowIfCancelled();
    if (first) ++totals_.FilesMatched;
    totals_.Matches += part.Count;
    on_result_(part);
    unflushed_ = true;
  }

  void Flush(std::unique_lock<std::mutex>& lock) {
    unflushed_ = false;
    since_flush_ = 0;
    flushed_ = std::chrono::steady_clock::now();
    lock.unlock();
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
  // Stops the threads: at the caller's cancellation, or when the run ends.
  std::stop_source stop_;
  std::stop_callback<RequestStop> forward_stop_;
  const int32_t max_per_file_;
  SearchEngine::Totals totals_;
  // The calling thread's alone.
  bool unflushed_ = false;
  std::size_t since_flush_ = 0;
  std::chrono::steady_clock::time_point flushed_{};
  std::chrono::steady_clock::time_point passed_{};

  std::mutex mutex_;
  std::condition_variable work_ready_;
  std::condition_variable work_done_;
  std::condition_variable room_;
  // The window, in candidate order; its first claimed_ entries were taken
  // up, its first done_ are done: done_ <= claimed_ <= entries_.size().
  std::deque<Entry> entries_;
  std::size_t claimed_ = 0;
  std::size_t done_ = 0;
  std::size_t wanted_ = 0;  // done_ the calling thread waits for, or 0
  std::size_t held_bytes_ = 0;  // the HeldBytes of all entries
  std::vector<std::vector<LineMatch>> spent_;
  std::size_t spent_bytes_ = 0;
  std::size_t idle_ = 0;  // threads waiting for an entry
  std::size_t waiting_for_room_ = 0;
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

std::optional<FileResult> SearchEngine::SearchFile(const std::string& path,
                                                   const SearchPattern& pattern,
                                                   int32_t max_per_file, bool collect_lines,
                                                   Totals& totals, Buffers& buffers,
                                                   const OpenFile& open, std::stop_token stop,
                                                   const ChunkCallback& on_chunk,
                                                   bool first_match_per_line) {
  std::vector<LineMatch> lines;
  std::size_t held_bytes = 0;
  int32_t count = 0;
  int32_t matching_lines = 0;
  int32_t lines_before = 0;  // in the segments before this one
  std::size_t numbered = 0;  // of lines, those numbered in the file and costed
  auto throw_if_stopped = [&] {
    if (stop.stop_requested()) throw OperationCanceledError();
  };
  // Numbers the lines found since the last call in the file, and hands
  // them over once holding them costs a chunk.
  auto take_found = [&] {
    for (std::size_t i = numbered; i < lines.size(); ++i) lines[i].Line += lines_before;
    if (on_chunk) {
      const char* counted =
          numbered > 0 ? std::string_view(lines[numbered - 1].Text).data() : nullptr;
      held_bytes += HoldingCost(std::span(lines).subspan(numbered), counted);
    }
    numbered = lines.size();
    if (on_chunk && held_bytes >= ChunkBytes) {
      on_chunk(lines, std::exchange(held_bytes, 0));
      lines.clear();
      lines.reserve(numbered);  // the next chunk is likely as long
      numbered = 0;
    }
  };
  // Inside one long line: a stop is seen, and its matches leave in chunks.
  const SearchPattern::Checkpoint checkpoint = [&] {
    throw_if_stopped();
    if (collect_lines) take_found();
  };
  try {
    std::unique_ptr<Windows::SharedReadFile> file = open(path);
    LinePieces pieces(*file, file->Length(), buffers.Bytes, stop);
    while (std::optional<std::string_view> piece = pieces.Next()) {
      throw_if_stopped();
      std::string_view text;
      if (pieces.IsFirst()) {
        auto decoded = Indexing::TextDecoder::DecodeView(*piece, buffers.Text, kNoLimit);
        const auto* decoded_text = std::get_if<std::string_view>(&decoded);
        if (!decoded_text) return std::nullopt;  // binary now
        text = *decoded_text;
      } else {
        text = Indexing::TextDecoder::DecodeUtf8(*piece, buffers.Text);
      }
      throw_if_stopped();
      if (first_match_per_line) {
        count += pattern.CountMatchingLines(text);
        matching_lines = count;
        continue;
      }
      if (!collect_lines) {
        count += pattern.Match(text, max_per_file - count, nullptr, &matching_lines, checkpoint);
        if (count >= max_per_file) break;
        continue;
      }
      for (std::size_t begin = 0; begin < text.size() && count < max_per_file;) {
        std::size_t feed = begin + SegmentBytes < text.size()
                               ? text.find('\n', begin + SegmentBytes - 1)
                               : std::string_view::npos;
        std::size_t end = feed == std::string_view::npos ? text.size() : feed + 1;
        std::string_view segment = text.substr(begin, end - begin);
        begin = end;
        count += pattern.Match(segment, max_per_file - count, &lines, &matching_lines, checkpoint);
        take_found();
        lines_before += static_cast<int32_t>(std::count(segment.begin(), segment.end(), '\n'));
        throw_if_stopped();
      }
      if (count >= max_per_file) break;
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

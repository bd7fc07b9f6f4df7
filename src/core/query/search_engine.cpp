#include "core/query/search_engine.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <limits>
#include <memory>

#include "core/errors.h"
#include "core/indexing/text_decoder.h"
#include "core/query/parallel_loop.h"
#include "core/storage/path_key.h"
#include "core/text/pcre2_regex.h"
#include "windows/path_util.h"
#include "windows/shared_read_file.h"
#include "windows/system_error.h"

namespace Kest::Core::Query {

using Storage::PathKey;
using Storage::RootRecord;

namespace {

constexpr int32_t kNoLimit = std::numeric_limits<int32_t>::max();

// One run: the batch being gathered, its result slots, and the counters.
class RunState {
 public:
  RunState(const SearchRequest& request, const SearchEngine::ReadFile& read,
      const SearchEngine::ResultCallback& on_result, const SearchEngine::BatchCallback& on_batch,
      std::stop_token token)
      : request_(request),
        read_(read),
        on_result_(on_result),
        on_batch_(on_batch),
        token_(std::move(token)),
        max_per_file_(request.FilesWithMatches ? 1 : request.MaxCountPerFile.value_or(kNoLimit)) {
    batch_.reserve(SearchEngine::BatchSize);
  }

  SearchEngine::Totals& Totals() { return totals_; }

  void Add(const std::string& path) {
    batch_.push_back(path);
    if (batch_.size() == SearchEngine::BatchSize) Flush();
  }

  void Flush() {
    if (batch_.empty()) return;
    // Made at the first batch, so a search without candidates starts no thread.
    if (!loop_) loop_ = std::make_unique<ParallelLoop>();
    const SearchPattern& pattern = *request_.Pattern;
    loop_->For(batch_.size(), token_, [&](std::size_t i) {
      results_[i] = SearchEngine::SearchFile(batch_[i], pattern, max_per_file_,
                                             !request_.FilesWithMatches, totals_, read_);
    });
    for (std::size_t i = 0; i < batch_.size(); ++i) {
      ++totals_.FilesSearched;
      if (std::optional<FileResult> result = std::exchange(results_[i], std::nullopt)) {
        ++totals_.FilesMatched;
        totals_.Matches += result->Count;
        on_result_(*result);
      }
    }
    batch_.clear();
    if (on_batch_) on_batch_();
  }

 private:
  const SearchRequest& request_;
  const SearchEngine::ReadFile& read_;
  const SearchEngine::ResultCallback& on_result_;
  const SearchEngine::BatchCallback& on_batch_;
  std::stop_token token_;
  const int32_t max_per_file_;
  std::vector<std::string> batch_;
  std::array<std::optional<FileResult>, SearchEngine::BatchSize> results_;
  SearchEngine::Totals totals_;
  std::unique_ptr<ParallelLoop> loop_;
};

}  // namespace

SearchSummary SearchEngine::Run(const SearchRequest& request, const ResultCallback& on_result,
                                std::stop_token token, const BatchCallback& on_batch) const {
  const auto started = std::chrono::steady_clock::now();
  const std::vector<RootRecord> roots = InnermostFirst(reader_.ListRoots());
  const LiteralQuery& query = request.Pattern->Query();
  std::optional<std::string> match;
  if (!query.As<LiteralQuery::Anything>()) match = query.Render();

  RunState run(request, read_, on_result, on_batch, token);
  SearchEngine::Totals& totals = run.Totals();
  for (const std::string& path : reader_.CandidatePaths(match)) {
    if (token.stop_requested()) throw OperationCanceledError();
    ++totals.Candidates;
    if (IsSelected(path, request, roots)) run.Add(path);
  }
  run.Flush();

  return SearchSummary{
      .Candidates = totals.Candidates,
      .FilesSearched = totals.FilesSearched,
      .FilesMatched = totals.FilesMatched,
      .Matches = totals.Matches,
      .Unreadable = totals.Unreadable.load(),
      .TimedOut = totals.TimedOut.load(),
      .FullScan = !match,
      .Elapsed = std::chrono::steady_clock::now() - started,
  };
}

std::optional<FileResult> SearchEngine::SearchFile(const std::string& path,
                                                   const SearchPattern& pattern,
                                                   int32_t max_per_file, bool collect_lines,
                                                   Totals& totals, const ReadFile& read) {
  std::string bytes;
  try {
    bytes = read(path);
  } catch (const Windows::SystemError& error) {
    // Gone since it was indexed: nothing to report.
    if (!error.IsNotFound()) totals.Unreadable.fetch_add(1, std::memory_order_relaxed);
    return std::nullopt;
  }
  Storage::SkipReason reason{};
  std::optional<std::string> text = Indexing::TextDecoder::Decode(std::move(bytes), kNoLimit, reason);
  if (!text) return std::nullopt;  // binary now

  std::vector<LineMatch> lines;
  int32_t count = 0;
  try {
    count = pattern.Match(*text, max_per_file, collect_lines ? &lines : nullptr);
  } catch (const Text::RegexTimeoutError&) {
    totals.TimedOut.fetch_add(1, std::memory_order_relaxed);
    return std::nullopt;
  }
  if (count == 0) return std::nullopt;
  return FileResult{path, count, std::move(lines)};
}

bool SearchEngine::IsSelected(const std::string& path, const SearchRequest& request,
                              std::span<const RootRecord> roots) {
  if (request.RootKeys.empty() && !request.Globs) return true;
  const std::string key = PathKey::Of(path);
  if (!request.RootKeys.empty() &&
      std::none_of(request.RootKeys.begin(), request.RootKeys.end(),
                   [&](const std::string& root_key) { return PathKey::IsSameOrUnder(key, root_key); })) {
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
  if (root == roots.end() || path_key.size() == root->PathKey.size()) return std::nullopt;
  std::string_view stem = root->Path;
  while (!stem.empty() && stem.back() == separator) stem.remove_suffix(1);
  // The stored path begins with the root's, but for letter case.
  if (path.size() <= stem.size() + 1) return std::nullopt;
  std::string relative(path.substr(stem.size() + 1));
  if (separator != '/') std::replace(relative.begin(), relative.end(), separator, '/');
  return relative;
}

std::vector<RootRecord> SearchEngine::InnermostFirst(std::vector<RootRecord> roots) {
  std::stable_sort(roots.begin(), roots.end(), [](const RootRecord& a, const RootRecord& b) {
    return a.PathKey.size() > b.PathKey.size();
  });
  return roots;
}

std::string SearchEngine::ReadShared(const std::string& path) {
  Windows::SharedReadFile file(path, Windows::FileShare::Read);
  return file.ReadUpTo(file.Length());
}

}  // namespace Kest::Core::Query

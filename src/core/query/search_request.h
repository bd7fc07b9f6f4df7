#pragma once
// What one content search asks for, and what it counted.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "core/query/path_glob_filter.h"
#include "core/query/search_pattern.h"

namespace Kest::Core::Query {

struct SearchRequest {
  // Shared read-only with the verifying threads; requests compare them by identity.
  std::shared_ptr<const SearchPattern> Pattern;
  // Path keys of the folders to search in; empty means every root.
  std::vector<std::string> RootKeys;
  // None: no filtering.
  std::shared_ptr<const PathGlobFilter> Globs;
  // Only whether each file matches: stop at its first match, keep no lines.
  bool FilesWithMatches = false;
  // The most matches counted in one file; none: no limit.
  std::optional<int32_t> MaxCountPerFile;
  // Only the counts of each file: keep no lines.
  bool CountsOnly = false;
  // With CountsOnly: of the counts, only each file's matching lines are wanted.
  bool CountsLines = false;

  // Whether each file's matches are kept, one LineMatch each.
  bool WantsLines() const { return !FilesWithMatches && !CountsOnly; }
  // Whether a line's first match settles it: only matching lines are
  // counted, and no per-file maximum counts matches.
  bool FirstMatchPerLine() const { return CountsOnly && CountsLines && !MaxCountPerFile; }

  bool operator==(const SearchRequest&) const = default;
  std::string ToString() const;
};

struct SearchSummary {
  int64_t Candidates = 0;     // paths the index returned, before any selection
  int64_t FilesSearched = 0;  // candidates selected by roots and globs, and processed
  int64_t FilesMatched = 0;   // files with at least one match
  int64_t Matches = 0;        // sum of the matching files' counts
  int32_t Unreadable = 0;     // selected files whose reading failed
  int32_t TimedOut = 0;       // selected files given up on a backtracking time-out
  bool FullScan = false;      // every content-indexed file was a candidate
  std::chrono::nanoseconds Elapsed{0};
  int32_t EngineFailed = 0;     // selected files the backtracking engine failed on otherwise
  std::string EngineFailure{};  // the engine's reason for the first of them

  bool operator==(const SearchSummary&) const = default;
  std::string ToString() const;
};

std::ostream& operator<<(std::ostream& out, const SearchRequest& request);
std::ostream& operator<<(std::ostream& out, const SearchSummary& summary);

}  // namespace Kest::Core::Query

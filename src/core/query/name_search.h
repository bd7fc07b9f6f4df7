#pragma once
// NameSearch runs the name search of `kest find`: it walks the file and
// folder names stored in the index (content-indexed and name-only files
// alike), matches the pattern against each name, or against the whole path
// when asked, applies the globs, and hands every hit over with the span of
// its path to highlight. It reads no file on disk.

#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <stop_token>
#include <string>
#include <vector>

#include "core/query/path_glob_filter.h"
#include "core/query/search_pattern.h"
#include "core/storage/index_reader.h"

namespace Kest::Core::Query {

struct NameSearchRequest {
  // None lists every name. Requests compare pattern and globs by identity.
  std::shared_ptr<const SearchPattern> Pattern;
  // Path keys of the folders to look in; empty means every root.
  std::vector<std::string> RootKeys;
  std::shared_ptr<const PathGlobFilter> Globs;
  // Match the whole stored path rather than its last part.
  bool FullPath = false;
  bool Files = true;
  bool Directories = true;

  bool operator==(const NameSearchRequest&) const = default;
  std::string ToString() const;
};

struct NameMatch {
  std::string Path;  // as stored in the index
  bool IsDirectory = false;
  // The span to highlight, in UTF-16 units from the start of Path; Length 0 for none.
  int32_t Start = 0;
  int32_t Length = 0;

  bool operator==(const NameMatch&) const = default;
  std::string ToString() const;
};

std::ostream& operator<<(std::ostream& out, const NameSearchRequest& request);
std::ostream& operator<<(std::ostream& out, const NameMatch& match);

class NameSearch {
 public:
  using MatchCallback = std::function<void(const NameMatch&)>;

  explicit NameSearch(const Storage::IndexReader& reader) : reader_(reader) {}

  // The number of hits handed to on_match, in path-key order. The token is
  // looked at once every CancelCheckInterval entries (OperationCanceledError);
  // a name on which the backtracking engine times out is no hit.
  int32_t Run(const NameSearchRequest& request, const MatchCallback& on_match,
              std::stop_token token) const;

  static constexpr int64_t CancelCheckInterval = 1024;

 private:
  const Storage::IndexReader& reader_;
};

}  // namespace Kest::Core::Query

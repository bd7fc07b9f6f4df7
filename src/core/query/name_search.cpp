/*
 * Finds the index's stored file and folder names that pass a request and reports each one with a
 * highlight span. Run walks the reader's entries in the order given and cancels by throwing. A
 * pattern, if present, is tested first, against the last path part or the whole path. Globs then
 * test the path relative to its innermost root. Each survivor gets a span counted in UTF-16 units
 * before it goes to on_match.
 */
#include "core/query/name_search.h"

#include "base/errors.h"
#include "core/query/search_engine.h"
#include "core/storage/path_key.h"
#include "core/storage/record_text.h"
#include "core/text/pcre2_regex.h"
#include "core/text/utf8.h"
#include "windows/path_util.h"

namespace Kest::Core::Query {

using Storage::NameEntry;
using Storage::RecordText;
using Storage::RootRecord;

namespace {

int32_t Utf16Units(std::string_view text) { return static_cast<int32_t>(Text::Utf16Length(text)); }

}  // namespace

int32_t NameSearch::Run(const NameSearchRequest& request, const MatchCallback& on_match,
                        std::stop_token token) const {
  // Roots serve only for the relative paths the globs test.
  std::vector<RootRecord> roots;
  // Roots are sorted innermost first only when globs will need them, so a search without globs
  // never lists them.
  if (request.Globs) roots = SearchEngine::InnermostFirst(reader_.ListRoots());

  int32_t hits = 0;
  int64_t entries = 0;
  for (const NameEntry& entry :
       reader_.EnumerateNames(request.RootKeys, request.Files, request.Directories)) {
    // The pre-increment puts the first stop check at the 1024th entry, not the first.
    if (++entries % CancelCheckInterval == 0 && token.stop_requested()) {
      throw OperationCanceledError();
    }
    const std::string& path = entry.Path;
    const std::size_t name_at = path.rfind(Windows::PathUtil::Separator) + 1;  // npos + 1 == 0
    // A FullPath match tests the entire path, so the highlight offset below starts at zero.
    const std::size_t subject_at = request.FullPath ? 0 : name_at;

    SearchPattern::Hit hit;
    if (request.Pattern) {
      try {
        hit = request.Pattern->FirstMatch(std::string_view(path).substr(subject_at));
      } catch (const Text::RegexMatchError&) {
        // Timed out or failed: the name is not taken as a match.
        continue;
      }
      if (!hit.Found) continue;
    }

    if (request.Globs) {
      std::optional<std::string> relative =
          SearchEngine::RelativeToRoot(path, Storage::PathKey::Of(path), roots);
      if (!relative || !request.Globs->Includes(*relative, entry.IsFolder)) continue;
    }

    NameMatch match{path, entry.IsFolder, 0, 0};
    if (request.Pattern) {
      // The byte prefix before the subject is recounted in UTF-16 units; for "C:\é\x.txt" the
      // 6-byte prefix "C:\é\" gives 5, to which the match's offset within the subject is added.
      match.Start = Utf16Units(std::string_view(path).substr(0, subject_at)) + hit.Start;
      match.Length = hit.Length;
    } else if (request.Globs) {
      std::string_view before(path.data(), name_at);
      match.Start = Utf16Units(before);
      match.Length = Utf16Units(std::string_view(path).substr(name_at));
    }
    ++hits;
    on_match(match);
  }
  return hits;
}

std::string NameSearchRequest::ToString() const {
  std::string keys = "[";
  // Only the first key goes in without a separator, since at that point keys still holds just "[".
  for (const std::string& key : RootKeys) keys += (keys.size() > 1 ? ", " : "") + key;
  keys += "]";
  return RecordText("NameSearchRequest")
      .Field("Pattern", std::string(Pattern ? "SearchPattern" : ""))
      .Field("RootKeys", keys)
      .Field("Globs", std::string(Globs ? "PathGlobFilter" : ""))
      .Field("FullPath", FullPath)
      .Field("Files", Files)
      .Field("Directories", Directories)
      .Done();
}

std::string NameMatch::ToString() const {
  return RecordText("NameMatch")
      .Field("Path", Path)
      .Field("IsDirectory", IsDirectory)
      .Field("Start", static_cast<int64_t>(Start))
      .Field("Length", static_cast<int64_t>(Length))
      .Done();
}

std::ostream& operator<<(std::ostream& out, const NameSearchRequest& request) {
  return out << request.ToString();
}

std::ostream& operator<<(std::ostream& out, const NameMatch& match) {
  return out << match.ToString();
}

}  // namespace Kest::Core::Query

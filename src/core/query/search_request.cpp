/*
 * Turns search requests and summaries into one-line text through RecordText, for logs and test
 * output, and the stream operators forward to those ToString methods. Shared pointers show only
 * whether they are set, never what they hold. Two local helpers format a list of strings and a
 * duration for the fields.
 */
#include "core/query/search_request.h"

#include <cstdio>

#include "core/storage/record_text.h"

namespace Kest::Core::Query {

using Storage::RecordText;

namespace {

std::string ListText(const std::vector<std::string>& items) {
  std::string text = "[";
  // A separator goes in only once text holds more than the opening "[", so {"a", "b"} gives "[a,
  // b]" and an empty list gives "[]".
  for (const std::string& item : items) text += (text.size() > 1 ? ", " : "") + item;
  return text + "]";
}

// "hh:mm:ss.fffffff", to the 100 ns.
std::string DurationText(std::chrono::nanoseconds elapsed) {
  using namespace std::chrono;
  // hh_mm_ss keeps the sign apart and gives each field as a magnitude; the "-" is added back at
  // the end.
  const hh_mm_ss time(duration_cast<nanoseconds>(elapsed));
  char text[48];
  // Subseconds are divided by 100 to get 100 ns ticks: 1.5 s gives 500000000 ns, then 5000000, so
  // the text is "00:00:01.5000000".
  std::snprintf(text, sizeof text, "%02lld:%02d:%02d.%07lld",
                static_cast<long long>(time.hours().count()),
                static_cast<int>(time.minutes().count()), static_cast<int>(time.seconds().count()),
                static_cast<long long>(time.subseconds().count() / 100));
  return (time.is_negative() ? "-" : "") + std::string(text);
}

}  // namespace

std::string SearchRequest::ToString() const {
  std::optional<int64_t> max_count;
  // Copied into an int64_t optional, which stays empty when there is no per-file limit.
  if (MaxCountPerFile) max_count = *MaxCountPerFile;
  // Pattern and Globs print their type name when set and an empty string when not.
  return RecordText("SearchRequest")
      .Field("Pattern", std::string(Pattern ? "SearchPattern" : ""))
      .Field("RootKeys", ListText(RootKeys))
      .Field("Globs", std::string(Globs ? "PathGlobFilter" : ""))
      .Field("FilesWithMatches", FilesWithMatches)
      .Field("MaxCountPerFile", max_count)
      .Field("CountsOnly", CountsOnly)
      .Field("CountsLines", CountsLines)
      .Done();
}

std::string SearchSummary::ToString() const {
  RecordText text("SearchSummary");
  text.Field("Candidates", Candidates)
      .Field("FilesSearched", FilesSearched)
      .Field("FilesMatched", FilesMatched)
      .Field("Matches", Matches)
      .Field("Unreadable", static_cast<int64_t>(Unreadable))
      .Field("TimedOut", static_cast<int64_t>(TimedOut))
      .Field("FullScan", FullScan)
      .Field("Elapsed", DurationText(Elapsed));
  // Rare enough to be shown only when they happened.
  if (EngineFailed > 0) {
    text.Field("EngineFailed", static_cast<int64_t>(EngineFailed))
        .Field("EngineFailure", EngineFailure);
  }
  return text.Done();
}

std::ostream& operator<<(std::ostream& out, const SearchRequest& request) {
  return out << request.ToString();
}

std::ostream& operator<<(std::ostream& out, const SearchSummary& summary) {
  return out << summary.ToString();
}

}  // namespace Kest::Core::Query

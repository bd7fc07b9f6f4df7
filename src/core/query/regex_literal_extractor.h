#pragma once
// RegexLiteralExtractor: derives from a regular expression a LiteralQuery that
// every text matching the expression satisfies, so that the trigram index can
// pick candidate files. It reads the pattern by recursive descent with its own
// small grammar; where it cannot tell, it says less (in the end, All), never
// something false. It accepts some patterns the regex engine rejects and the
// reverse, and never reports an error itself.

#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "core/query/literal_query.h"

namespace Kest::Core::Query {

class RegexLiteralExtractor {
 public:
  // The most strings an exact set may hold; keeps cross products and unions
  // small, and an exact set renders as at most this many phrases.
  static constexpr std::size_t MaxExactStrings = 16;
  // The most members a character class may have and still be exact.
  static constexpr std::size_t MaxClassMembers = 4;

  // What one sub-expression contributes.
  struct Info {
    // Every string the sub-expression can match, when they can be listed
    // within MaxExactStrings; byte order, duplicates collapsed.
    std::optional<std::set<std::string>> Exact;
    // Without an exact set, a query that holds for every text the
    // sub-expression matches; All whenever Exact is set.
    LiteralQuery Match;

    static Info OfStrings(std::set<std::string> strings);
    // The exact set's strings in ordinal order as literals joined by Or (All
    // when one is shorter than min_length), or Match.
    LiteralQuery ToQuery(std::size_t min_length = LiteralQuery::MinLiteralLength) const;
  };

  RegexLiteralExtractor() = delete;

  // Never fails: anything the extractor cannot read gives All. A
  // min_length below the index's keeps shorter literals, for filtering
  // lines before the expression runs.
  static LiteralQuery Extract(std::string_view pattern,
                              std::size_t min_length = LiteralQuery::MinLiteralLength);

 private:
  class Parser;
};

}  // namespace Kest::Core::Query

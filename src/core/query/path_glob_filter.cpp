/*
 * Splits glob strings into include and exclude ignore rules and tests relative paths against both.
 * Create parses each glob once, and a leading "!" sends it to the exclude list. Includes applies
 * the include list first, then Excluded. Excluded also tests each ancestor folder of the path.
 */
#include "core/query/path_glob_filter.h"

#include <stdexcept>

namespace Kest::Core::Query {
namespace {

std::string_view LastPart(std::string_view path) {
  size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

bool AnyMatches(const std::vector<Ignore::IgnoreRule>& rules, std::string_view path,
                bool is_directory) {
  std::string_view name = LastPart(path);
  for (const Ignore::IgnoreRule& rule : rules) {
    if (rule.Matches(path, name, is_directory)) return true;
  }
  return false;
}

}  // namespace

std::optional<PathGlobFilter> PathGlobFilter::Create(std::span<const std::string> globs) {
  // No filter at all for an empty list, so callers skip the test entirely.
  if (globs.empty()) return std::nullopt;
  PathGlobFilter filter;
  for (const std::string& glob : globs) {
    bool exclude = glob.starts_with('!');
    // A second "!" would make the rule negated, which plays no part here.
    std::optional<Ignore::IgnoreRule> rule;
    try {
      rule = Ignore::IgnoreRule::Parse(exclude ? std::string_view(glob).substr(1) : glob);
    } catch (const Text::RegexParseError& error) {
      // The engine's offset points into the translated expression.
      throw Text::RegexParseError("invalid glob '" + glob + "': " + error.Reason(), error.Reason());
    }
    // A glob that parses to no rule is rejected rather than silently matching nothing.
    if (!rule) throw std::invalid_argument("empty glob '" + glob + "'");
    (exclude ? filter.exclude_rules_ : filter.include_rules_).push_back(std::move(*rule));
  }
  return filter;
}

bool PathGlobFilter::Includes(std::string_view relative_path, bool is_directory) const {
  // An empty include list lets every path through this step.
  if (!include_rules_.empty() && !AnyMatches(include_rules_, relative_path, is_directory)) {
    return false;
  }
  return !Excluded(relative_path, is_directory);
}

bool PathGlobFilter::Excluded(std::string_view path, bool is_directory) const {
  if (exclude_rules_.empty()) return false;
  if (AnyMatches(exclude_rules_, path, is_directory)) return true;
  // An exclude that names a folder takes everything beneath it.
  for (size_t slash = path.find('/'); slash != std::string_view::npos;
       slash = path.find('/', slash + 1)) {
    if (AnyMatches(exclude_rules_, path.substr(0, slash), true)) return true;
  }
  return false;
}

}  // namespace Kest::Core::Query

#pragma once
// The "--glob" values of search and find: which paths inside a root pass.
// Each value is one ignore-file line; one that begins with "!" excludes,
// any other includes. Immutable once made, so worker threads share it.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/ignore/ignore_rule.h"

namespace Kest::Core::Query {

class PathGlobFilter {
 public:
  PathGlobFilter() = default;

  // None for no globs at all: every path passes. std::invalid_argument
  // "empty glob '<value>'" for a value that holds no pattern (empty, "!",
  // blank, a comment); Text::RegexParseError "invalid glob '<value>':
  // <reason>" for a bracket class the engine rejects (a reversed range).
  static std::optional<PathGlobFilter> Create(std::span<const std::string> globs);

  // relative_path is relative to the innermost root that holds it, with "/"
  // between its parts. It passes when some include matches it (or there is
  // no include) and no exclude matches it or a folder above it. Includes
  // test the path alone: "src" lets through a folder named src but nothing
  // inside it, "src/**" its contents.
  bool Includes(std::string_view relative_path, bool is_directory) const;

  const std::vector<Ignore::IgnoreRule>& IncludeRules() const { return include_rules_; }
  // Parsed without their leading "!".
  const std::vector<Ignore::IgnoreRule>& ExcludeRules() const { return exclude_rules_; }

 private:
  bool Excluded(std::string_view path, bool is_directory) const;

  std::vector<Ignore::IgnoreRule> include_rules_;
  std::vector<Ignore::IgnoreRule> exclude_rules_;
};

}  // namespace Kest::Core::Query

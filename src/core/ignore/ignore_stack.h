#pragma once
// The chain of rule files in force for a folder, innermost first. One frame
// per folder that holds rules or is a repository top; a repository top cuts
// off everything above it. Frames never change once made, so chains are
// shared between folders and threads.

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/ignore/ignore_rule.h"

namespace Kest::Core::Ignore {

class IgnoreStack : public std::enable_shared_from_this<IgnoreStack> {
 public:
  using Ptr = std::shared_ptr<const IgnoreStack>;

  // Read in every folder, in this order.
  static constexpr std::array<std::string_view, 2> RuleFileNames = {".gitignore", ".ignore"};

  // No parent, no directory, no rules: where a root starts when nothing above
  // it applies.
  static const Ptr& Empty();

  // The chain for the root's parent folder: the rule files from the nearest
  // repository top above the root down to that folder; Empty when no
  // repository encloses the root. Throws what Enter throws.
  static Ptr ForRootParent(std::string_view root);

  // The chain inside folder, given this chain for its parent. Throws
  // IgnoreFileError for a bracket class the engine rejects, and a
  // filesystem_error when a ".git" file cannot be read for lack of access.
  Ptr Enter(std::string_view folder) const;

  // Whether the entry at path (a full path) is ignored: the last matching
  // rule of the innermost frame that has one decides.
  bool IsIgnored(std::string_view path, bool is_directory) const;

  // folder holds ".git", as a folder or as a file.
  static bool IsRepositoryTop(std::string_view folder);
  // The repository's info exclude file, through a ".git" folder or the
  // "gitdir:" line of a ".git" file; none when there is none.
  static std::optional<std::string> InfoExcludePath(std::string_view folder);
  // Appends the rules of the file at path; a missing or unreadable file adds
  // what could be read, silently.
  static void AddRules(std::vector<IgnoreRule>& rules, const std::optional<std::string>& path);

  const Ptr& Parent() const { return parent_; }
  // Without trailing separators (a drive root "C:\" is held as "C:"; the
  // POSIX root keeps its "/").
  const std::string& Directory() const { return directory_; }
  const std::vector<IgnoreRule>& Rules() const { return rules_; }

 private:
  IgnoreStack(Ptr parent, std::string directory, std::vector<IgnoreRule> rules)
      : parent_(std::move(parent)), directory_(std::move(directory)), rules_(std::move(rules)) {}

  Ptr parent_;
  std::string directory_;
  std::vector<IgnoreRule> rules_;
};

}  // namespace Kest::Core::Ignore

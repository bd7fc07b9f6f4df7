#pragma once
// Whether one changed file or folder may be in the index now, answered for
// a single path the way the walk of its root would have decided: hidden,
// system and link entries, folders with excluded names and whatever the
// ignore files exclude stay out. The ignore chain of each folder is built
// by climbing to the root and kept, so many changes in one folder read its
// ignore files once. The cache is never cleared: an ignore file that
// changes while one volume is applied is seen as it was first read (the
// update rescans roots whose ignore files changed).
//
// One checker serves one journal application, on one thread.

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "core/ignore/ignore_stack.h"
#include "core/indexing/indexing_options.h"
#include "core/storage/skip_reason.h"
#include "windows/directory_listing.h"

namespace Kest::Core::Update {

// What Classify found for a file.
struct Eligibility {
  // Why the file must not be in the index ("gone", "hidden, system, or
  // link", "in an excluded folder", "ignored"); none when it may be.
  std::optional<std::string> Reason;
  // With no Reason: why only its name is kept; none when its content is read.
  std::optional<Storage::SkipReason> Skip;
  // The file as examined for the decision (size and last-write time), so
  // that the caller works with what was tested; none when it is gone.
  std::optional<Windows::DirectoryEntry> Entry;
};

class EligibilityChecker {
 public:
  explicit EligibilityChecker(const Indexing::IndexingOptions& options) : options_(options) {}

  // The file at file_path (a full path) under the root at root_path.
  Eligibility Classify(std::string_view root_path, std::string_view file_path);

  // The ignore chain in force inside the folder; none when the folder lies
  // outside the root or a folder between it and the root (the root itself
  // excepted) is hidden, excluded, ignored or missing. Throws what
  // IgnoreStack::Enter throws for a rule file it cannot use.
  Ignore::IgnoreStack::Ptr RulesFor(std::string_view root_path, std::string_view folder_path);

  // Whether the walk would enter the folder, given its parent's chain.
  bool IsIncludedDirectory(std::string_view folder_path,
                           const Ignore::IgnoreStack& parent_rules) const;

 private:
  const Indexing::IndexingOptions& options_;
  // By the folder's path key; a null chain (an excluded folder) is kept too.
  std::unordered_map<std::string, Ignore::IgnoreStack::Ptr> rules_;
};

}  // namespace Kest::Core::Update

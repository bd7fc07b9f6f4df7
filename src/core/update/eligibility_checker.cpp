/*
 * Decides, for one path, whether the index may hold it, first from the examined entry and then
 * from the ignore chain of its folder. RulesFor builds that chain by recursing toward the root,
 * checking each folder with IsIncludedDirectory against its parent's chain. Every answer is
 * memoised, null ones included, so later calls for the same or deeper folders stop at the first
 * cached folder.
 */
#include "core/update/eligibility_checker.h"

#include "core/indexing/index_rules.h"
#include "core/storage/path_key.h"
#include "windows/path_util.h"

namespace Kest::Core::Update {

namespace {

using Storage::PathKey;
using Windows::PathUtil;

}  // namespace

Eligibility EligibilityChecker::Classify(std::string_view root_path, std::string_view file_path) {
  std::string path = PathUtil::FullPath(file_path);
  std::optional<Windows::DirectoryEntry> entry = Windows::DirectoryListing::Examine(path);
  if (!entry || entry->IsDirectory) return {"gone", std::nullopt, std::nullopt};
  if (Indexing::IndexRules::IsLeftOut(entry->Attributes))
    return {"hidden, system, or link", std::nullopt, entry};
  std::string parent = PathUtil::Parent(path);
  // When Parent returns the path itself, there is no folder above it and so no chain; the file is
  // then reported as in an excluded folder.
  Ignore::IgnoreStack::Ptr rules = parent == path ? nullptr : RulesFor(root_path, parent);
  if (!rules) return {"in an excluded folder", std::nullopt, entry};
  if (rules->IsIgnored(path, false)) return {"ignored", std::nullopt, entry};
  // The content check runs only once the file may be indexed, using the size just examined.
  return {std::nullopt, Indexing::IndexRules::CheckFile(options_, path, entry->Size), entry};
}

Ignore::IgnoreStack::Ptr EligibilityChecker::RulesFor(std::string_view root_path,
                                                      std::string_view folder_path) {
  std::string folder = PathKey::FullWithoutTrailingSeparator(folder_path);
  std::string key = PathKey::Of(folder);
  std::string root_key = PathKey::Of(root_path);
  // Roots never nest, so a folder outside this root is outside it for any
  // caller that asks with this root; it is not cached under a root it lacks.
  if (!PathKey::IsSameOrUnder(key, root_key)) return nullptr;
  if (auto cached = rules_.find(key); cached != rules_.end()) return cached->second;

  Ignore::IgnoreStack::Ptr rules;
  if (key == root_key) {
    // The root folder itself is walked whatever its attributes, name or rules.
    rules = Ignore::IgnoreStack::ForRootParent(folder)->Enter(folder);
  } else {
    // The recursion ends at the root key, which the IsSameOrUnder check ensures lies above this
    // folder; a null parent chain makes every folder below it null too.
    Ignore::IgnoreStack::Ptr parent_rules = RulesFor(root_path, PathUtil::Parent(folder));
    if (parent_rules && IsIncludedDirectory(folder, *parent_rules))
      rules = parent_rules->Enter(folder);
  }
  rules_.emplace(std::move(key), rules);
  return rules;
}

bool EligibilityChecker::IsIncludedDirectory(std::string_view folder_path,
                                             const Ignore::IgnoreStack& parent_rules) const {
  std::optional<Windows::DirectoryEntry> entry =
      Windows::DirectoryListing::Examine(std::string(folder_path));
  if (!entry || !entry->IsDirectory || Indexing::IndexRules::IsLeftOut(entry->Attributes)) {
    return false;
  }
  if (Indexing::IndexRules::IsExcludedFolder(options_, folder_path)) return false;
  return !parent_rules.IsIgnored(folder_path, true);
}

}  // namespace Kest::Core::Update

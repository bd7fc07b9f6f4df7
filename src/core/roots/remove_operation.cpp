/*
 * Carries out RemoveOperation. Remove takes away only a root registered at exactly the normalised
 * folder. Otherwise it explains why not, naming the outermost root that covers the folder or every
 * root inside it. Each removal is committed at once, and the removed-file count adds up for
 * ShouldCompact.
 */
#include "core/roots/remove_operation.h"

#include <vector>

#include "core/storage/index_writer.h"
#include "core/storage/path_key.h"

namespace Kest::Core::Roots {

using Storage::PathKey;

namespace {

constexpr const char* kNotRegistered = "not a registered root (see kest roots)";

RemoveOutcome NotARoot(const std::string& path, const std::string& folder, std::string message) {
  return {path, RemoveStatus::NotARoot, folder, std::move(message), 0};
}

}  // namespace

RemoveOutcome RemoveOperation::Remove(const std::string& path) {
  // An empty path (an unset shell variable) names no root at all.
  if (path.empty()) return NotARoot(path, path, kNotRegistered);
  const std::string folder = PathKey::FullWithoutTrailingSeparator(path);
  const std::string key = PathKey::Of(folder);
  const std::vector<Storage::RootRecord> roots = writer_.ListRoots();

  // Only a root whose key equals this one is removed; covering or inner roots never are.
  for (const auto& root : roots) {
    if (root.PathKey != key) continue;
    // A root still 'indexing' goes like a ready one.
    const int32_t removed = writer_.RemoveRoot(root.Id);
    writer_.Commit();
    removed_files_ += removed;
    // Root reports the stored path, not the caller's spelling.
    return {path, RemoveStatus::Removed, root.Path, std::nullopt, removed};
  }

  // In key order the first covering root is the outermost one.
  for (const auto& root : roots) {
    // Reached only when no root has exactly this key, so this covering root lies strictly above
    // the folder.
    if (PathKey::IsSameOrUnder(key, root.PathKey)) {
      return NotARoot(path, folder,
                      "not a root; it's inside " + root.Path +
                          ". Remove that root, or exclude the folder with a .gitignore");
    }
  }

  std::vector<std::string> inside;
  for (const auto& root : roots) {
    if (PathKey::IsSameOrUnder(root.PathKey, key)) inside.push_back(root.Path);
  }
  if (inside.empty()) return NotARoot(path, folder, kNotRegistered);
  // Example: with roots C:\a\b and C:\a\c, removing C:\a gives "not a root; it contains these
  // roots C:\a\b, C:\a\c".
  std::string message = inside.size() == 1 ? "not a root; it contains the root "
                                           : "not a root; it contains these roots ";
  for (size_t i = 0; i < inside.size(); ++i) message += (i ? ", " : "") + inside[i];
  return NotARoot(path, folder, std::move(message));
}

bool RemoveOperation::ShouldCompact() {
  return removed_files_ >= 1 && ShouldCompact(removed_files_, writer_.CountFiles());
}

bool RemoveOperation::ShouldCompact(int64_t removed_files, int64_t content_files) {
  // Compaction is due once a third or more was removed: 334 of 1000 gives 1002 >= 1000, while 333
  // gives 999.
  return removed_files >= 1 && removed_files * 3 >= content_files;
}

}  // namespace Kest::Core::Roots

/*
 * Walks a folder tree lazily and depth-first. Sequence keeps a stack of pending folders, each
 * paired with the ignore rules of its parent. Next lists one folder, yields a DirectoryItem for
 * it, then hands out its entries one call at a time through Visit. Visit pushes subfolders onto
 * the stack, so all of a folder's files are yielded before any of its subfolders is entered.
 * Folders that cannot be listed are counted on the Walker.
 */
#include "core/indexing/walker.h"

#include "base/errors.h"
#include "core/indexing/index_rules.h"
#include "core/text/path_text.h"
#include "windows/file_identity.h"
#include "windows/system_error.h"

namespace Kest::Core::Indexing {

Walker::Sequence Walker::Walk(std::string root, std::stop_token token,
                              Ignore::IgnoreStack::Ptr parent_rules) {
  return Sequence(*this, std::move(root), std::move(token), std::move(parent_rules));
}

std::vector<Walker::Entry> Walker::List(const std::string& folder) {
  return Windows::DirectoryListing::List(folder);
}

Walker::Sequence::Sequence(Walker& walker, std::string root, std::stop_token token,
                           Ignore::IgnoreStack::Ptr parent_rules)
    : walker_(walker), token_(std::move(token)) {
  pending_.push_back({std::move(root), std::move(parent_rules)});
}

std::optional<WalkItem> Walker::Sequence::Next() {
  for (;;) {
    while (next_entry_ < entries_.size()) {
      if (auto item = Visit(entries_[next_entry_++])) return item;
    }
    if (pending_.empty()) return std::nullopt;
    // Cancellation is checked once per folder, before listing it, and surfaces as an exception
    // from Next.
    if (token_.stop_requested()) throw OperationCanceledError();

    Pending folder = std::move(pending_.back());
    pending_.pop_back();
    entries_.clear();
    next_entry_ = 0;
    Windows::FileId id;
    // If getting the folder's id or its listing fails, the folder yields no item and its subtree
    // is never entered. A path-too-long error counts as too deep, and any other SystemError counts
    // as inaccessible.
    try {
      id = Windows::FileIdentity::OfPath(folder.Folder);
      entries_ = List(folder.Folder);
    } catch (const Windows::SystemError& error) {
      entries_.clear();
      ++(error.IsPathTooLong() ? walker_.too_deep_directories_ : walker_.inaccessible_directories_);
      continue;
    }
    // Only a folder pushed without parent rules, such as the starting root by default, builds them
    // with ForRootParent.
    const auto& parent =
        folder.ParentRules ? folder.ParentRules : Ignore::IgnoreStack::ForRootParent(folder.Folder);
    // entries_ and rules_ are replaced together, so every entry is tested against the rules of the
    // folder it was listed in.
    rules_ = parent->Enter(folder.Folder);
    return DirectoryItem{std::move(folder.Folder), id};
  }
}

std::optional<WalkItem> Walker::Sequence::Visit(const Entry& entry) {
  // Attributes are tested first for every entry. Folders then face the excluded names and ignore
  // rules; files face the ignore rules and then CheckFile.
  if (IndexRules::IsLeftOut(entry.Attributes)) return std::nullopt;
  if (entry.IsDirectory) {
    if (IndexRules::IsExcludedFolder(walker_.Options, entry.Path)) return std::nullopt;
    if (rules_->IsIgnored(entry.Path, true)) return std::nullopt;
    // The subfolder carries this folder's rules as its parent rules, to be entered when it is
    // popped.
    pending_.push_back({entry.Path, rules_});
    return std::nullopt;
  }
  if (rules_->IsIgnored(entry.Path, false)) return std::nullopt;
  if (auto reason = IndexRules::CheckFile(walker_.Options, entry.Path, entry.Size)) {
    return SkippedItem{entry.Path, *reason, entry.Size, entry.MtimeTicks};
  }
  return FileItem{entry.Path, entry.Size, entry.MtimeTicks};
}

}  // namespace Kest::Core::Indexing

/*
 * Text forms of the walk's items for diagnostics and test output, plus PathOf. Both dispatch with
 * std::visit on whichever alternative a WalkItem holds and rely on all three kinds having a Path
 * member.
 */
#include "core/indexing/walk_item.h"

#include <ostream>

#include "core/storage/schema.h"

namespace Kest::Core::Indexing {

std::ostream& operator<<(std::ostream& out, const DirectoryItem& item) {
  return out << "DirectoryItem { Path = " << item.Path << ", Frn = " << item.Frn.ToString() << " }";
}

std::ostream& operator<<(std::ostream& out, const FileItem& item) {
  return out << "FileItem { Path = " << item.Path << ", Size = " << item.Size
             << ", MtimeTicks = " << item.MtimeTicks << " }";
}

std::ostream& operator<<(std::ostream& out, const SkippedItem& item) {
  // The reason is printed by the schema's name for it rather than as a number.
  return out << "SkippedItem { Path = " << item.Path
             << ", Reason = " << Storage::Schema::SkipName(item.Reason) << ", Size = " << item.Size
             << ", MtimeTicks = " << item.MtimeTicks << " }";
}

std::ostream& operator<<(std::ostream& out, const WalkItem& item) {
  std::visit([&](const auto& kind) { out << kind; }, item);
  return out;
}

// The returned reference points into item, so it stays valid only as long as item does.
const std::string& PathOf(const WalkItem& item) {
  return std::visit([](const auto& kind) -> const std::string& { return kind.Path; }, item);
}

}  // namespace Kest::Core::Indexing

/*
 * Holds the file-rule checks used while listing: attribute bits that leave an entry out, folder
 * names excluded by option, and the name-only reasons for a file, tested in a fixed order.
 */
#include "core/indexing/index_rules.h"

#include "windows/directory_listing.h"
#include "windows/path_util.h"

namespace Kest::Core::Indexing {
namespace {

// From the last "." of the last component to its end; empty when the
// component has no "." or ends with one.
std::string_view Extension(std::string_view path) {
  auto slash = path.find_last_of("\\/");
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  auto dot = name.rfind('.');
  // "a.txt" gives ".txt"; "Makefile" and "a." give empty; ".bashrc" gives ".bashrc", since its dot
  // is at 0.
  if (dot == std::string_view::npos || dot + 1 == name.size()) return {};
  return name.substr(dot);
}

}  // namespace

bool IndexRules::IsLeftOut(uint32_t attributes) {
  // Any one of hidden, system or reparse point is enough.
  return (attributes & (Windows::kAttributeHidden | Windows::kAttributeSystem |
                        Windows::kAttributeReparsePoint)) != 0;
}

bool IndexRules::IsExcludedFolder(const IndexingOptions& options, std::string_view path) {
  std::size_t slash = path.rfind(Windows::PathUtil::Separator);
  // Only the last component is compared; a path without a separator is compared whole.
  return options.ExcludedDirectoryNames.contains(
      slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::optional<Storage::SkipReason> IndexRules::CheckFile(const IndexingOptions& options,
                                                         std::string_view path, int64_t size) {
  // Size comes first, so a large ".log" file reports TooLarge even if its extension is excluded.
  if (size > options.MaxFileBytes) return Storage::SkipReason::TooLarge;
  auto extension = Extension(path);
  if (!extension.empty() && options.ExcludedExtensions.contains(extension)) {
    return Storage::SkipReason::ExcludedType;
  }
  for (const auto& suffix : options.GeneratedSuffixes) {
    // Each suffix is compared against the whole path, ignoring case, so a suffix may span a
    // separator.
    if (Text::EndsWithIgnoreCase(path, suffix)) return Storage::SkipReason::GeneratedName;
  }
  return std::nullopt;
}

}  // namespace Kest::Core::Indexing

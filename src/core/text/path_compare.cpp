/*
 * Compares names and paths by the platform's case rule, with PathBelow at the core: after PathUtil
 * drops trailing separators it matches folder as a prefix of path and accepts the rest only at a
 * separator boundary; SamePath and IsInside read its result.
 */
#include "core/text/path_compare.h"

#include "core/text/text_compare.h"
#include "windows/path_util.h"

namespace Kest::Core::Text {

using Windows::PathUtil;

bool SameName(std::string_view first, std::string_view second) {
  return PathUtil::CaseSensitiveNames ? first == second : EqualsIgnoreCase(first, second);
}

std::optional<std::string_view> PathBelow(std::string_view path, std::string_view folder) {
  if (folder.empty()) return std::nullopt;
  path = PathUtil::WithoutTrailingSeparator(path);
  folder = PathUtil::WithoutTrailingSeparator(folder);
  std::optional<std::size_t> spanned;
  if (!PathUtil::CaseSensitiveNames) {
    spanned = PrefixLengthIgnoreCase(path, folder);
  } else if (path.starts_with(folder)) {
    spanned = folder.size();
  }
  if (!spanned) return std::nullopt;
  std::string_view rest = path.substr(*spanned);
  // A root such as "C:\" or "/" ends with the separator itself.
  if (rest.empty() || folder.back() == PathUtil::Separator) return rest;
  // Otherwise the prefix must end at a separator: folder "C:\a" with path "C:\ab" leaves "b",
  // which is refused.
  if (rest.front() == PathUtil::Separator) return rest.substr(1);
  return std::nullopt;
}

bool SamePath(std::string_view first, std::string_view second) {
  std::optional<std::string_view> below = PathBelow(first, second);
  return below && below->empty();
}

bool IsInside(std::string_view path, std::string_view folder) {
  std::optional<std::string_view> below = PathBelow(path, folder);
  return below && !below->empty();
}

}  // namespace Kest::Core::Text

/*
 * Turns paths into index keys and works out key ranges. Of builds on FullWithoutTrailingSeparator
 * and folds case only where the platform compares names without case; Beneath and IsSameOrUnder
 * work on keys that are already made.
 */
#include "core/storage/path_key.h"

#include "core/text/path_compare.h"
#include "core/text/text_compare.h"
#include "windows/path_util.h"

namespace Kest::Core::Storage {

using Windows::PathUtil;

std::string PathKey::FullWithoutTrailingSeparator(std::string_view path) {
  std::string full = PathUtil::FullPath(path);
  // The trimmed view is a prefix of full, so cutting full to its length drops the trailing
  // separator.
  full.resize(PathUtil::WithoutTrailingSeparator(full).size());
  return full;
}

std::string PathKey::Of(std::string_view path) {
  std::string key = FullWithoutTrailingSeparator(path);
  return PathUtil::CaseSensitiveNames ? key : Text::UpperInvariant(key);
}

std::pair<std::string, std::string> PathKey::Beneath(std::string_view key) {
  std::string_view stem = key;
  while (!stem.empty() && stem.back() == PathUtil::Separator) stem.remove_suffix(1);
  // The separator's neighbour in code order bounds exactly the keys that
  // begin with stem + separator.
  const char after_separator = static_cast<char>(PathUtil::Separator + 1);
  // For "C:\DATA" this gives ["C:\DATA\", "C:\DATA]"). That range holds "C:\DATA\A" but not
  // "C:\DATA2", since '2' sorts below '\'.
  return {std::string(stem) + PathUtil::Separator, std::string(stem) + after_separator};
}

bool PathKey::IsSameOrUnder(std::string_view key, std::string_view root_key) {
  return Text::PathBelow(key, root_key).has_value();
}

}  // namespace Kest::Core::Storage

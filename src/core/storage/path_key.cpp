#include "core/storage/path_key.h"

#include <utf8proc.h>

#include "windows/path_util.h"

namespace Kest::Core::Storage {

using Windows::PathUtil;

namespace {

// Invariant simple upper-case mapping, one code point at a time. A mapping
// that would change the UTF-16 length is not taken, so keys stay as long as
// their paths; bytes that are not UTF-8 are kept as they are.
std::string UpperInvariant(std::string_view text) {
  std::string upper;
  upper.reserve(text.size());
  const auto* bytes = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
  size_t at = 0;
  while (at < text.size()) {
    utf8proc_int32_t code_point = 0;
    utf8proc_ssize_t used = utf8proc_iterate(bytes + at, static_cast<utf8proc_ssize_t>(text.size() - at), &code_point);
    if (used <= 0) {
      upper += text[at++];
      continue;
    }
    utf8proc_int32_t mapped = utf8proc_toupper(code_point);
    // utf8proc maps ß to ẞ, which Unicode's simple mapping does not.
    if (code_point == 0xDF || (mapped > 0xFFFF) != (code_point > 0xFFFF)) mapped = code_point;
    utf8proc_uint8_t encoded[4];
    utf8proc_ssize_t length = utf8proc_encode_char(mapped, encoded);
    upper.append(reinterpret_cast<const char*>(encoded), static_cast<size_t>(length));
    at += static_cast<size_t>(used);
  }
  return upper;
}

}  // namespace

std::string PathKey::FullWithoutTrailingSeparator(std::string_view path) {
  std::string full = PathUtil::FullPath(path);
  if (full.size() > PathUtil::RootLength(full) && full.back() == PathUtil::Separator) full.pop_back();
  return full;
}

std::string PathKey::Of(std::string_view path) {
  std::string key = FullWithoutTrailingSeparator(path);
  return PathUtil::CaseSensitiveNames ? key : UpperInvariant(key);
}

std::pair<std::string, std::string> PathKey::Beneath(std::string_view key) {
  std::string_view stem = key;
  while (!stem.empty() && stem.back() == PathUtil::Separator) stem.remove_suffix(1);
  // The separator's neighbour in code order bounds exactly the keys that
  // begin with stem + separator.
  const char after_separator = static_cast<char>(PathUtil::Separator + 1);
  return {std::string(stem) + PathUtil::Separator, std::string(stem) + after_separator};
}

bool PathKey::IsSameOrUnder(std::string_view key, std::string_view root_key) {
  if (!key.starts_with(root_key)) return false;
  if (key.size() == root_key.size()) return true;
  if (key[root_key.size()] == PathUtil::Separator) return true;
  // A root key such as "C:\" or "/" ends with the separator itself.
  return !root_key.empty() && root_key.back() == PathUtil::Separator;
}

}  // namespace Kest::Core::Storage

#pragma once
// Names and full paths compared as the platform compares names: letter case
// counts on POSIX, where "a" and "A" are two files, and not on Windows, where
// it is ignored as text_compare.h ignores it. A folder is the same with or
// without one trailing separator, except that a root keeps its own ("C:\",
// "/").

#include <optional>
#include <string_view>

namespace Kest::Core::Text {

// Whether two names, or two paths as they stand, name the same item.
bool SameName(std::string_view first, std::string_view second);

// What follows folder in path, after the separator between them: empty when
// path is the folder itself, none when path lies outside it. An empty folder
// holds nothing.
std::optional<std::string_view> PathBelow(std::string_view path, std::string_view folder);

// Whether two full paths name the same folder.
bool SamePath(std::string_view first, std::string_view second);
// Whether path lies inside folder, and is not the folder itself.
bool IsInside(std::string_view path, std::string_view folder);

}  // namespace Kest::Core::Text

#pragma once
// Paths are UTF-8 std::string inside the program; std::filesystem wants its
// own native form (UTF-16 on Windows). These convert at that boundary so that
// names outside ASCII survive on every platform.

#include <filesystem>
#include <string>
#include <string_view>

namespace Kest::Core::Text {

inline std::filesystem::path ToPath(std::string_view utf8) {
  return std::filesystem::path(
      std::u8string_view(reinterpret_cast<const char8_t*>(utf8.data()), utf8.size()));
}

inline std::string PathText(const std::filesystem::path& path) {
  std::u8string text = path.u8string();
  return std::string(reinterpret_cast<const char*>(text.data()), text.size());
}

}  // namespace Kest::Core::Text

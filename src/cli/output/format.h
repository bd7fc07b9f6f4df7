#pragma once
// The number, size and duration texts of every command. Culture-invariant:
// the output never depends on the user's locale.

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace Kest::Cli::Output {

class Format {
 public:
  Format() = delete;

  // Digits grouped by three with ",": 1,234,567.
  static std::string Count(std::int64_t n);
  // The count, a space and the noun, with "s" unless n is exactly 1.
  static std::string Count(std::int64_t n, std::string_view noun);
  // Binary units: 512 B, 1.5 KB, 41.2 MB, 1.00 GB; halves round away from zero.
  static std::string Bytes(std::int64_t n);
  // 500 ms, 6.3s, 1m 05s; no hour unit.
  static std::string Duration(std::chrono::nanoseconds t);
};

}  // namespace Kest::Cli::Output

#pragma once
// The 128-bit identity of a file or folder within its volume. Stored form:
// the low half as 8 little-endian bytes, then the high half the same way,
// which is byte for byte the layout of the system's FILE_ID_128.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace Kest::Windows {

class FileId {
 public:
  constexpr FileId() = default;
  constexpr FileId(uint64_t low, uint64_t high) : low_(low), high_(high) {}

  // Exactly 16 bytes in the stored form; any other length is refused.
  static FileId FromBytes(std::span<const std::byte> bytes);
  std::array<std::byte, 16> ToBytes() const;

  constexpr uint64_t Low() const { return low_; }
  constexpr uint64_t High() const { return high_; }

  // Lower-case hexadecimal without leading zeros ("0" for zero).
  std::string ToString() const;

  friend constexpr bool operator==(const FileId&, const FileId&) = default;

 private:
  uint64_t low_ = 0;
  uint64_t high_ = 0;
};

}  // namespace Kest::Windows

#pragma once
// The 128-bit identity of a file or folder within its volume, stable across
// renames and moves inside the volume. Stored form: the low half as 8
// little-endian bytes, then the high half the same way, which is byte for
// byte the layout of the system's FILE_ID_128. A 64-bit file reference
// number is the id with that number as the low half and zero as the high.

#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>

namespace Kest::Windows {

class FileId {
 public:
  constexpr FileId() = default;
  constexpr FileId(uint64_t low, uint64_t high) : low_(low), high_(high) {}

  // Exactly 16 bytes in the stored form; any other length is an invalid
  // argument ("a file id is 16 bytes, got <length>").
  static FileId FromBytes(std::span<const std::byte> bytes);
  std::array<std::byte, 16> ToBytes() const;

  constexpr uint64_t Low() const { return low_; }
  constexpr uint64_t High() const { return high_; }

  // Lower-case hexadecimal of the 128-bit number without leading zeros ("0" for zero).
  std::string ToString() const;

  // Ordered as the 128-bit number: high half first.
  friend constexpr bool operator==(const FileId&, const FileId&) = default;
  friend constexpr std::strong_ordering operator<=>(const FileId& a, const FileId& b) {
    if (auto order = a.high_ <=> b.high_; order != 0) return order;
    return a.low_ <=> b.low_;
  }

 private:
  uint64_t low_ = 0;
  uint64_t high_ = 0;
};

}  // namespace Kest::Windows

template <>
struct std::hash<Kest::Windows::FileId> {
  size_t operator()(const Kest::Windows::FileId& id) const noexcept {
    // Inode-like low halves are dense; the multiplier spreads them before the high half joins.
    uint64_t mixed = id.Low() * 0x9E3779B97F4A7C15ull;
    mixed ^= id.High() + 0x7F4A7C159E3779B9ull + (mixed << 6) + (mixed >> 2);
    return static_cast<size_t>(mixed);
  }
};

#pragma once
// Little-endian integers in byte buffers that the system fills or expects,
// independent of the host's byte order. Callers check the bounds.

#include <cstddef>
#include <cstdint>
#include <span>
#include <type_traits>

namespace Kest::Windows {

template <class T>
T ReadLittleEndian(std::span<const std::byte> bytes, size_t offset) {
  static_assert(std::is_integral_v<T>);
  std::make_unsigned_t<T> value = 0;
  for (size_t i = 0; i < sizeof(T); ++i) {
    value |= static_cast<std::make_unsigned_t<T>>(std::to_integer<uint64_t>(bytes[offset + i])
                                                  << (8 * i));
  }
  return static_cast<T>(value);
}

template <class T>
void WriteLittleEndian(T value, std::span<std::byte> bytes, size_t offset) {
  static_assert(std::is_integral_v<T>);
  auto bits = static_cast<std::make_unsigned_t<T>>(value);
  for (size_t i = 0; i < sizeof(T); ++i)
    bytes[offset + i] = static_cast<std::byte>(bits >> (8 * i));
}

}  // namespace Kest::Windows

#include "windows/file_id.h"

#include <stdexcept>

namespace Kest::Windows {

namespace {

uint64_t ReadLe64(std::span<const std::byte> bytes) {
  uint64_t value = 0;
  for (size_t i = 0; i < 8; ++i) value |= std::to_integer<uint64_t>(bytes[i]) << (8 * i);
  return value;
}

void WriteLe64(uint64_t value, std::byte* out) {
  for (size_t i = 0; i < 8; ++i) out[i] = static_cast<std::byte>(value >> (8 * i));
}

}  // namespace

FileId FileId::FromBytes(std::span<const std::byte> bytes) {
  if (bytes.size() != 16) {
    throw std::invalid_argument("a file id is 16 bytes, got " + std::to_string(bytes.size()));
  }
  return FileId(ReadLe64(bytes.first(8)), ReadLe64(bytes.subspan(8)));
}

std::array<std::byte, 16> FileId::ToBytes() const {
  std::array<std::byte, 16> bytes{};
  WriteLe64(low_, bytes.data());
  WriteLe64(high_, bytes.data() + 8);
  return bytes;
}

std::string FileId::ToString() const {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  for (int shift = 124; shift >= 0; shift -= 4) {
    uint64_t half = shift >= 64 ? high_ : low_;
    int digit = static_cast<int>((half >> (shift % 64)) & 0xF);
    if (digit != 0 || !text.empty()) text += kDigits[digit];
  }
  return text.empty() ? "0" : text;
}

}  // namespace Kest::Windows

/*
 * Converts a FileId to and from its 16-byte stored form and its hexadecimal text. FromBytes reads
 * the low half at offset 0 and the high half at offset 8, and ToBytes writes them back the same
 * way, so the two round-trip.
 */
#include "windows/file_id.h"

#include <stdexcept>

#include "windows/little_endian.h"

namespace Kest::Windows {

FileId FileId::FromBytes(std::span<const std::byte> bytes) {
  if (bytes.size() != 16) {
    throw std::invalid_argument("a file id is 16 bytes, got " + std::to_string(bytes.size()));
  }
  return FileId(ReadLittleEndian<uint64_t>(bytes, 0), ReadLittleEndian<uint64_t>(bytes, 8));
}

std::array<std::byte, 16> FileId::ToBytes() const {
  std::array<std::byte, 16> bytes{};
  WriteLittleEndian(low_, std::span<std::byte>(bytes), 0);
  WriteLittleEndian(high_, std::span<std::byte>(bytes), 8);
  return bytes;
}

std::string FileId::ToString() const {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  // Walks all 32 nibbles from the most significant, taking the high half for shifts of 64 and
  // above. Zero digits are skipped until the first nonzero one, so low 0x1F with high 0 gives
  // "1f".
  for (int shift = 124; shift >= 0; shift -= 4) {
    uint64_t half = shift >= 64 ? high_ : low_;
    int digit = static_cast<int>((half >> (shift % 64)) & 0xF);
    if (digit != 0 || !text.empty()) text += kDigits[digit];
  }
  return text.empty() ? "0" : text;
}

}  // namespace Kest::Windows

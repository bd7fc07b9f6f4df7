/*
 * Checks FileId, a 128-bit id built from a low and a high 64-bit half. Its 16-byte stored form
 * round-trips, and any other length is refused. Its text is lower-case hex without leading zeros,
 * and it orders, compares and hashes by both halves.
 */
#include "windows/file_id.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <unordered_set>
#include <vector>

namespace Kest::Windows {
namespace {

TEST(FileIdTest, StoredFormRoundTripsAndIsLittleEndianLowThenHigh) {
  const FileId ids[] = {FileId(), FileId(1, 0), FileId(0, 1),
                        FileId(0x0123456789ABCDEF, 0xFEDCBA9876543210), FileId(~0ull, ~0ull)};
  for (const FileId& id : ids) EXPECT_EQ(FileId::FromBytes(id.ToBytes()), id) << id.ToString();

  // Bytes 1 to 16 in order prove the layout: the low half's least significant byte comes first,
  // and the high half starts at index 8.
  auto bytes = FileId(0x0807060504030201, 0x100F0E0D0C0B0A09).ToBytes();
  for (size_t i = 0; i < 16; ++i)
    EXPECT_EQ(std::to_integer<int>(bytes[i]), static_cast<int>(i + 1));

  // A 64-bit reference number and the 16 bytes with it in the first half are one id.
  std::array<std::byte, 16> wide{};
  wide[0] = std::byte{0x2A};
  // 0x2A in byte 0 is 42 in the low half.
  EXPECT_EQ(FileId::FromBytes(wide), FileId(42, 0));
}

TEST(FileIdTest, OtherLengthsAreRefused) {
  for (size_t length : {0u, 15u, 17u}) {
    std::vector<std::byte> bytes(length);
    try {
      FileId::FromBytes(bytes);
      ADD_FAILURE() << length;
    } catch (const std::invalid_argument& error) {
      EXPECT_EQ(std::string(error.what()), "a file id is 16 bytes, got " + std::to_string(length));
    }
  }
}

TEST(FileIdTest, TextIsLowerCaseHexWithoutLeadingZeros) {
  EXPECT_EQ(FileId(0x10, 0).ToString(), "10");
  // A high half of 1 is 2^64, so the text is 1 followed by 16 zeros. In the next case the low half
  // is padded to 16 digits after the high half's 1f.
  EXPECT_EQ(FileId(0, 1).ToString(), "10000000000000000");
  EXPECT_EQ(FileId().ToString(), "0");
  EXPECT_EQ(FileId(0xABCDEF, 0x1F).ToString(), "1f0000000000abcdef");
}

TEST(FileIdTest, OrderEqualityAndHash) {
  // The high half is compared first, so the largest low half with high 0 is still less than high
  // 1.
  EXPECT_LT(FileId(~0ull, 0), FileId(0, 1));
  EXPECT_LT(FileId(1, 1), FileId(2, 1));
  EXPECT_NE(FileId(1, 0), FileId(0, 1));
  // The repeated FileId(1, 0) hashes and compares equal to the first, leaving 2 entries.
  std::unordered_set<FileId> set{FileId(1, 0), FileId(0, 1), FileId(1, 0)};
  EXPECT_EQ(set.size(), 2u);
}

}  // namespace
}  // namespace Kest::Windows

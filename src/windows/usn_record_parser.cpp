#include "windows/usn_record_parser.h"

#include <cstdint>
#include <string>

#include "windows/little_endian.h"

namespace Kest::Windows {

namespace {

constexpr uint32_t kFileAttributeDirectory = 0x10;

// Where USN_RECORD_V2 and USN_RECORD_V3 keep the fields read; the time
// stamp, source, security id and file name are not read.
struct RecordLayout {
  size_t MinLength;
  size_t FileIdSize;  // 8: a file reference number, the low half; 16: FILE_ID_128
  size_t FileId;
  size_t ParentFileId;
  size_t Usn;
  size_t Reason;
  size_t Attributes;
};

constexpr RecordLayout kVersion2{60, 8, 8, 16, 24, 40, 52};
constexpr RecordLayout kVersion3{76, 16, 8, 24, 40, 56, 68};

FileId ReadFileId(std::span<const std::byte> record, size_t offset, size_t size) {
  if (size == 8) return FileId(ReadLittleEndian<uint64_t>(record, offset), 0);
  return FileId::FromBytes(record.subspan(offset, 16));
}

}  // namespace

void UsnRecordParser::Parse(std::span<const std::byte> reply,
                            const std::function<void(const UsnRecord&)>& on_record) {
  if (reply.size() < 8) return;
  std::span<const std::byte> rest = reply.subspan(8);  // past the next USN
  while (rest.size() >= 8) {
    uint32_t length = ReadLittleEndian<uint32_t>(rest, 0);
    if (length >= 0x80000000u) {
      throw std::overflow_error("USN record length " + std::to_string(length) + " overflows");
    }
    if (length < 8 || length > rest.size()) {
      throw InvalidDataError("bad USN record length " + std::to_string(length) + " with " +
                             std::to_string(rest.size()) + " bytes left");
    }
    on_record(ParseOne(rest.first(length)));
    rest = rest.subspan(length);
  }
}

UsnRecord UsnRecordParser::ParseOne(std::span<const std::byte> record) {
  // Too short to hold a version counts as version 0, which is refused below.
  uint16_t major = record.size() >= 6 ? ReadLittleEndian<uint16_t>(record, 4) : 0;
  const RecordLayout* layout = major == 2 ? &kVersion2 : major == 3 ? &kVersion3 : nullptr;
  if (layout == nullptr || record.size() < layout->MinLength) {
    throw InvalidDataError("unsupported USN record: version " + std::to_string(major) + ", " +
                           std::to_string(record.size()) + " bytes");
  }
  return UsnRecord{
      ReadFileId(record, layout->FileId, layout->FileIdSize),
      ReadFileId(record, layout->ParentFileId, layout->FileIdSize),
      ReadLittleEndian<int64_t>(record, layout->Usn),
      static_cast<UsnReason>(ReadLittleEndian<uint32_t>(record, layout->Reason)),
      (ReadLittleEndian<uint32_t>(record, layout->Attributes) & kFileAttributeDirectory) != 0,
  };
}

}  // namespace Kest::Windows

#pragma once
// One change-journal record, reduced to what an update needs: which item
// changed, in which folder, at which USN, why, and whether it is a folder.

#include <cstdint>
#include <string>

#include "windows/file_id.h"

namespace Kest::Windows {

// The system's USN_REASON bits.
enum class UsnReason : uint32_t {
  DataOverwrite = 0x1,
  DataExtend = 0x2,
  DataTruncation = 0x4,
  NamedDataOverwrite = 0x10,
  NamedDataExtend = 0x20,
  NamedDataTruncation = 0x40,
  FileCreate = 0x100,
  FileDelete = 0x200,
  EaChange = 0x400,
  SecurityChange = 0x800,
  RenameOldName = 0x1000,
  RenameNewName = 0x2000,
  IndexableChange = 0x4000,
  BasicInfoChange = 0x8000,
  HardLinkChange = 0x10000,
  CompressionChange = 0x20000,
  EncryptionChange = 0x40000,
  ObjectIdChange = 0x80000,
  ReparsePointChange = 0x100000,
  StreamChange = 0x200000,
  TransactedChange = 0x400000,
  IntegrityChange = 0x800000,
  DesiredStorageClassChange = 0x1000000,
  Close = 0x80000000,
  DataChange = 0x7,  // DataOverwrite | DataExtend | DataTruncation
  Rename = 0x3000,   // RenameOldName | RenameNewName
};

constexpr UsnReason operator|(UsnReason a, UsnReason b) {
  return static_cast<UsnReason>(static_cast<uint32_t>(a) | static_cast<uint32_t>(b));
}

constexpr UsnReason operator&(UsnReason a, UsnReason b) {
  return static_cast<UsnReason>(static_cast<uint32_t>(a) & static_cast<uint32_t>(b));
}

// Whether any of the flags is set in reasons.
constexpr bool HasAny(UsnReason reasons, UsnReason flags) {
  return (static_cast<uint32_t>(reasons) & static_cast<uint32_t>(flags)) != 0;
}

// The names of the single flags set, lowest bit first, joined by ", ";
// bits without a name as one hexadecimal number; "0" when none is set.
std::string ToString(UsnReason reasons);

struct UsnRecord {
  Kest::Windows::FileId FileId;
  // The folder that held the item when the record was written.
  Kest::Windows::FileId ParentFileId;
  int64_t Usn = 0;
  UsnReason Reason{};
  bool IsDirectory = false;

  // UsnRecord { FileId = 1a, ParentFileId = 5, Usn = 42, Reason = FileCreate, Close, IsDirectory =
  // False }
  std::string ToString() const;

  friend bool operator==(const UsnRecord&, const UsnRecord&) = default;
};

}  // namespace Kest::Windows

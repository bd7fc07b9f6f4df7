/*
 * Turns change-journal reason bits and records into text. ToString walks a table of single flags
 * and names each set one. Any bits the table lacks are printed as one hexadecimal number.
 * UsnRecord::ToString builds its line from the record's fields, using that text for the reason.
 */
#include "windows/usn_record.h"

#include <cstdio>

namespace Kest::Windows {

namespace {

struct ReasonName {
  UsnReason Flag;
  const char* Name;
};

// Single bits only, in bit order; the two composite names are left out so
// that every set bit is named exactly once.
constexpr ReasonName kReasonNames[] = {
    {UsnReason::DataOverwrite, "DataOverwrite"},
    {UsnReason::DataExtend, "DataExtend"},
    {UsnReason::DataTruncation, "DataTruncation"},
    {UsnReason::NamedDataOverwrite, "NamedDataOverwrite"},
    {UsnReason::NamedDataExtend, "NamedDataExtend"},
    {UsnReason::NamedDataTruncation, "NamedDataTruncation"},
    {UsnReason::FileCreate, "FileCreate"},
    {UsnReason::FileDelete, "FileDelete"},
    {UsnReason::EaChange, "EaChange"},
    {UsnReason::SecurityChange, "SecurityChange"},
    {UsnReason::RenameOldName, "RenameOldName"},
    {UsnReason::RenameNewName, "RenameNewName"},
    {UsnReason::IndexableChange, "IndexableChange"},
    {UsnReason::BasicInfoChange, "BasicInfoChange"},
    {UsnReason::HardLinkChange, "HardLinkChange"},
    {UsnReason::CompressionChange, "CompressionChange"},
    {UsnReason::EncryptionChange, "EncryptionChange"},
    {UsnReason::ObjectIdChange, "ObjectIdChange"},
    {UsnReason::ReparsePointChange, "ReparsePointChange"},
    {UsnReason::StreamChange, "StreamChange"},
    {UsnReason::TransactedChange, "TransactedChange"},
    {UsnReason::IntegrityChange, "IntegrityChange"},
    {UsnReason::DesiredStorageClassChange, "DesiredStorageClassChange"},
    {UsnReason::Close, "Close"},
};

}  // namespace

std::string ToString(UsnReason reasons) {
  std::string text;
  auto rest = static_cast<uint32_t>(reasons);
  for (const ReasonName& entry : kReasonNames) {
    // Each named bit is cleared from rest, so what remains at the end has no name: 0x80000108
    // gives "FileCreate, Close, 0x8".
    if (!HasAny(reasons, entry.Flag)) continue;
    if (!text.empty()) text += ", ";
    text += entry.Name;
    rest &= ~static_cast<uint32_t>(entry.Flag);
  }
  if (rest != 0) {
    // 16 bytes hold "0x", at most eight hex digits of a 32-bit value and the terminating zero.
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%X", static_cast<unsigned>(rest));
    if (!text.empty()) text += ", ";
    text += hex;
  }
  // With no bit set the loop names nothing, hence "0".
  return text.empty() ? "0" : text;
}

std::string UsnRecord::ToString() const {
  // Reason is formatted with the namespace's ToString, named in full because the member ToString
  // hides it inside this class.
  return "UsnRecord { FileId = " + FileId.ToString() +
         ", ParentFileId = " + ParentFileId.ToString() + ", Usn = " + std::to_string(Usn) +
         ", Reason = " + Kest::Windows::ToString(Reason) +
         ", IsDirectory = " + (IsDirectory ? "True" : "False") + " }";
}

}  // namespace Kest::Windows

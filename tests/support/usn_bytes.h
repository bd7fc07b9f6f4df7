#pragma once
// Change-journal replies built byte by byte in the system's layout, for
// tests of the parser and of range reads against a simulated journal.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <vector>

namespace Kest::Windows::Testing {

template <class T>
void PutLe(std::vector<std::byte>& bytes, size_t offset, T value) {
  auto bits = static_cast<uint64_t>(value);
  for (size_t i = 0; i < sizeof(T); ++i)
    bytes[offset + i] = static_cast<std::byte>(bits >> (8 * i));
}

struct RecordFields {
  uint64_t FileId = 1;
  uint64_t FileIdHigh = 0;  // version 3 only
  uint64_t ParentFileId = 2;
  uint64_t ParentFileIdHigh = 0;  // version 3 only
  int64_t Usn = 0;
  uint32_t Reason = 0x100;
  uint32_t Attributes = 0;
};

// A USN_RECORD_V2 of the given length (at least 56, so every field read fits).
inline std::vector<std::byte> V2Record(const RecordFields& f, size_t length = 64) {
  std::vector<std::byte> r(length);
  PutLe<uint32_t>(r, 0, static_cast<uint32_t>(length));
  PutLe<uint16_t>(r, 4, 2);
  PutLe<uint64_t>(r, 8, f.FileId);
  PutLe<uint64_t>(r, 16, f.ParentFileId);
  PutLe<int64_t>(r, 24, f.Usn);
  PutLe<uint32_t>(r, 40, f.Reason);
  PutLe<uint32_t>(r, 52, f.Attributes);
  return r;
}

// A USN_RECORD_V3 of the given length (at least 72).
inline std::vector<std::byte> V3Record(const RecordFields& f, size_t length = 80) {
  std::vector<std::byte> r(length);
  PutLe<uint32_t>(r, 0, static_cast<uint32_t>(length));
  PutLe<uint16_t>(r, 4, 3);
  PutLe<uint64_t>(r, 8, f.FileId);
  PutLe<uint64_t>(r, 16, f.FileIdHigh);
  PutLe<uint64_t>(r, 24, f.ParentFileId);
  PutLe<uint64_t>(r, 32, f.ParentFileIdHigh);
  PutLe<int64_t>(r, 40, f.Usn);
  PutLe<uint32_t>(r, 56, f.Reason);
  PutLe<uint32_t>(r, 68, f.Attributes);
  return r;
}

// A read reply: the USN to continue from, then the records back to back.
inline std::vector<std::byte> Reply(int64_t next_usn,
                                    std::initializer_list<std::vector<std::byte>> records) {
  std::vector<std::byte> reply(8);
  PutLe<int64_t>(reply, 0, next_usn);
  for (const auto& record : records) reply.insert(reply.end(), record.begin(), record.end());
  return reply;
}

}  // namespace Kest::Windows::Testing

// Decoding journal replies built byte by byte as the system lays them out.

#include "windows/usn_record_parser.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <vector>

#include "support/usn_bytes.h"

namespace Kest::Windows {

// Lets gtest print a failing UsnRecord through its ToString text rather than as raw bytes.
void PrintTo(const UsnRecord& record, std::ostream* out) { *out << record.ToString(); }

namespace {

using Testing::Reply;
using Testing::V2Record;
using Testing::V3Record;

// Gathers the records the parser passes to the callback, in that order, so a test can compare
// whole results; any error from Parse leaves this function uncaught.
std::vector<UsnRecord> ParseAll(const std::vector<std::byte>& reply) {
  std::vector<UsnRecord> records;
  UsnRecordParser::Parse(reply, [&](const UsnRecord& record) { records.push_back(record); });
  return records;
}

TEST(UsnRecordParser, DecodesVersion2And3RecordsInOrder) {
  auto v2 = V2Record({.FileId = 0x1122334455667788,
                      .ParentFileId = 5,
                      .Usn = 1000,
                      .Reason = 0x80000300,
                      .Attributes = 0x20});
  auto v3 = V3Record({.FileId = 0x42,
                      .FileIdHigh = 0x7,
                      .ParentFileId = 0x99,
                      .ParentFileIdHigh = 0x1,
                      .Usn = 1096,
                      .Reason = 0x2000,
                      .Attributes = 0x10});
  // The 2000 handed to Reply is the reply's leading next-USN value; it never comes back as a
  // record, so only the two records built above are expected.
  auto records = ParseAll(Reply(2000, {v2, v3}));
  ASSERT_EQ(records.size(), 2u);
  // Reason 0x80000300 decodes to FileCreate, FileDelete and Close. A version 2 id comes back with
  // a zero high half, while version 3 keeps its high half (FileIdHigh 0x7) as the second part of
  // FileId.
  EXPECT_EQ(records[0],
            (UsnRecord{FileId(0x1122334455667788, 0), FileId(5, 0), 1000,
                       UsnReason::FileCreate | UsnReason::FileDelete | UsnReason::Close, false}));
  EXPECT_EQ(records[1], (UsnRecord{FileId(0x42, 0x7), FileId(0x99, 0x1), 1096,
                                   UsnReason::RenameNewName, true}));
}

TEST(UsnRecordParser, Version2AndVersion3NameTheSameFileAlike) {
  auto from_v2 = UsnRecordParser::ParseOne(V2Record({.FileId = 77, .ParentFileId = 3}));
  auto from_v3 = UsnRecordParser::ParseOne(V3Record({.FileId = 77, .ParentFileId = 3}));
  // The same id written by either version compares equal, so callers need not care which version
  // the journal used.
  EXPECT_EQ(from_v2.FileId, from_v3.FileId);
  EXPECT_EQ(from_v2.ParentFileId, from_v3.ParentFileId);
}

TEST(UsnRecordParser, RecordLengthsAndVersions) {
  struct Case {
    const char* name;
    std::vector<std::byte> record;
    const char* error;  // null: decodes
  };
  // An 80-byte version 3 record with only the version byte at offset 4 set to 4, so version alone
  // causes the refusal.
  auto v4 = V3Record({}, 80);
  v4[4] = std::byte{4};
  // 60 bytes is enough for version 2 but not for version 3, which needs 76, so the minimum length
  // depends on the version.
  auto v3_of_60 = V2Record({}, 60);
  v3_of_60[4] = std::byte{3};
  const Case cases[] = {
      {"version 2, 60 bytes", V2Record({}, 60), nullptr},
      {"version 2, 59 bytes", V2Record({}, 59), "unsupported USN record: version 2, 59 bytes"},
      {"version 3, 76 bytes", V3Record({}, 76), nullptr},
      {"version 3, 75 bytes", V3Record({}, 75), "unsupported USN record: version 3, 75 bytes"},
      {"version 3, 60 bytes", v3_of_60, "unsupported USN record: version 3, 60 bytes"},
      {"version 4", v4, "unsupported USN record: version 4, 80 bytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::byte> reply = Reply(0, {c.record});
    if (c.error == nullptr) {
      EXPECT_EQ(ParseAll(reply).size(), 1u);
    } else {
      // A refusal surfaces as InvalidDataError whose message names both the version and the
      // length.
      try {
        ParseAll(reply);
        ADD_FAILURE() << "no error";
      } catch (const InvalidDataError& e) {
        EXPECT_STREQ(e.what(), c.error);
      }
    }
  }
}

TEST(UsnRecordParser, RefusesLengthsThatDoNotFitTheReply) {
  struct Case {
    const char* name;
    uint32_t length;
    const char* error;
  };
  const Case cases[] = {
      {"below a record header", 4, "bad USN record length 4 with 60 bytes left"},
      {"zero", 0, "bad USN record length 0 with 60 bytes left"},
      {"beyond the reply", 61, "bad USN record length 61 with 60 bytes left"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto record = V2Record({}, 60);
    // The first four bytes hold the record length, little-endian; the record really has 60 bytes,
    // so lengths under a header, zero, or past the 60 remaining are all refused.
    Testing::PutLe<uint32_t>(record, 0, c.length);
    try {
      ParseAll(Reply(0, {record}));
      ADD_FAILURE() << "no error";
    } catch (const InvalidDataError& e) {
      EXPECT_STREQ(e.what(), c.error);
    }
  }
  auto huge = V2Record({}, 60);
  // A length of 0x80000000 raises std::overflow_error instead of the InvalidDataError that the
  // other bad lengths produce.
  Testing::PutLe<uint32_t>(huge, 0, 0x80000000u);
  EXPECT_THROW(ParseAll(Reply(0, {huge})), std::overflow_error);
}

TEST(UsnRecordParser, IgnoresTheNextUsnAloneAndAShortTail) {
  // A reply holding nothing but the next USN decodes to no records.
  EXPECT_TRUE(ParseAll(Reply(123, {})).empty());
  auto reply = Reply(0, {V2Record({.Usn = 9})});
  reply.resize(reply.size() + 7);  // fewer than 8 bytes: not a record
  // The seven stray bytes are dropped and the one real record still decodes.
  auto records = ParseAll(reply);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].Usn, 9);
}

TEST(UsnRecordParser, TextForm) {
  UsnRecord record{FileId(0x1a, 0), FileId(0, 1), 42, UsnReason::FileCreate | UsnReason::Close,
                   false};
  // Ids print in hex without leading zeros, high half first: FileId(0, 1) is 1 followed by the low
  // half padded to 16 zeros, while FileId(0x1a, 0) is just 1a.
  EXPECT_EQ(record.ToString(),
            "UsnRecord { FileId = 1a, ParentFileId = 10000000000000000, Usn = 42, "
            "Reason = FileCreate, Close, IsDirectory = False }");
  // A combined flag prints as its named parts, a bit with no name prints in hex after the named
  // ones, and an empty set prints as 0.
  EXPECT_EQ(ToString(UsnReason::DataChange), "DataOverwrite, DataExtend, DataTruncation");
  EXPECT_EQ(ToString(static_cast<UsnReason>(0x2000000 | 0x1)), "DataOverwrite, 0x2000000");
  EXPECT_EQ(ToString(UsnReason{}), "0");
}

}  // namespace
}  // namespace Kest::Windows

/*
 * Checks that VolumeQueries::List returns rows written through an IndexWriter sorted by id,
 * whatever order they were inserted in, and that journal_id, stored as a signed 64-bit integer, is
 * read back as unsigned.
 */
#include "core/storage/volume_queries.h"

#include <gtest/gtest.h>

#include <limits>

#include "core/storage/index_writer.h"
#include "support/temp_folder.h"

namespace Kest::Core::Storage {
namespace {

using Testing::TempFolder;

TEST(VolumeQueriesTest, ListsByIdWithJournalIdsReadBackUnsigned) {
  TempFolder temp;
  auto writer = IndexWriter::Open(temp / "index.db");
  // A journal_id of -1 comes back as the unsigned maximum, 18446744073709551615, while last_usn
  // stays signed at -5.
  for (const char* row :
       {"(9, 'g9', -1, 42)", "(2, 'g2', null, null)", "(4, 'g4', 9223372036854775807, -5)"}) {
    writer.Command(std::string("insert into volumes values ") + row).Run();
  }

  const std::vector<VolumeRecord> expected = {
      {2, "g2", std::nullopt, std::nullopt},
      {4, "g4", uint64_t{9223372036854775807u}, -5},
      {9, "g9", std::numeric_limits<uint64_t>::max(), 42},
  };
  // The callback passes each query to the writer's Command.
  EXPECT_EQ(VolumeQueries::List([&](std::string_view sql) { return writer.Command(sql); }),
            expected);
  EXPECT_EQ(
      expected[2].ToString(),
      "VolumeRecord { Id = 9, GuidPath = g9, JournalId = 18446744073709551615, LastUsn = 42 }");
  EXPECT_EQ(expected[0].ToString(),
            "VolumeRecord { Id = 2, GuidPath = g2, JournalId = , LastUsn =  }");
}

}  // namespace
}  // namespace Kest::Core::Storage

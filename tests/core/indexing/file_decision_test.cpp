/*
 * Tests Decide, which takes a listed entry, the stored row for its path (or null for a new path)
 * and whether file ids are tracked, and returns whether to read the file, store only its name,
 * keep an earlier skip, or leave the row alone. A FileItem is a candidate for reading, and a
 * SkippedItem carries the reason its rules gave. A stored IndexedFileState holds the size, the
 * last-write time, a skip reason (none when content was stored) and a flag for whether the row has
 * a file id.
 */
#include "core/indexing/file_decision.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <optional>
#include <string>

namespace Kest::Core::Indexing {
namespace {

using Storage::IndexedFileState;
using Storage::SkipReason;

// A stored row with no skip reason holds the file's content.
constexpr std::optional<SkipReason> kContent = std::nullopt;

struct Case {
  std::string name;
  std::optional<IndexedFileState> stored;
  bool track_file_ids;
  FileDecision expected;
};

// The stored row is passed by address, or as null for a new path. The template lets both listed
// kinds share one table.
template <typename Listed, std::size_t N>
void ExpectDecisions(const Listed& listed, const Case (&cases)[N]) {
  for (const Case& c : cases) {
    EXPECT_EQ(Decide(listed, c.stored ? &*c.stored : nullptr, c.track_file_ids), c.expected)
        << c.name;
  }
}

// A matching size and time keep a content row as it is, even without an id while tracking. A
// Binary or LongLines skip is kept only if the row has an id or ids are not tracked; otherwise the
// file is read again to get its id. Unreadable and TooLarge rows are always read again.
TEST(FileDecisionTest, ReadableFileIsReadUnlessItsListingMatchesAKeptRow) {
  const FileItem listed{"/r/a.txt", 10, 20};
  const Case cases[] = {
      {"new path", std::nullopt, false, FileDecision::Read},
      {"content, same listing", IndexedFileState{10, 20, kContent, false}, true,
       FileDecision::Unchanged},
      {"content, other size", IndexedFileState{11, 20, kContent, true}, false, FileDecision::Read},
      {"content, other time", IndexedFileState{10, 21, kContent, true}, false, FileDecision::Read},
      {"binary, same listing", IndexedFileState{10, 20, SkipReason::Binary, false}, false,
       FileDecision::StillSkipped},
      {"long lines with id, journal", IndexedFileState{10, 20, SkipReason::LongLines, true}, true,
       FileDecision::StillSkipped},
      {"binary without id, journal", IndexedFileState{10, 20, SkipReason::Binary, false}, true,
       FileDecision::Read},
      {"binary, other time", IndexedFileState{10, 21, SkipReason::Binary, true}, false,
       FileDecision::Read},
      {"unreadable, same listing", IndexedFileState{10, 20, SkipReason::Unreadable, true}, false,
       FileDecision::Read},
      // The file rules no longer keep it to its name: its content may be read now.
      {"too large, same listing", IndexedFileState{10, 20, SkipReason::TooLarge, true}, false,
       FileDecision::Read},
  };
  ExpectDecisions(listed, cases);
}

// A rule-decided file is never read. Its name row is rewritten unless the reason, size and time
// all match, and, when tracking, the row already has an id.
TEST(FileDecisionTest, RuleSkippedFileIsKeptOnlyWhenTheSameReasonAndListingAreStored) {
  const SkippedItem listed{"/r/a.min.js", SkipReason::GeneratedName, 10, 20};
  const Case cases[] = {
      {"new path", std::nullopt, false, FileDecision::StoreNameOnly},
      {"same reason and listing", IndexedFileState{10, 20, SkipReason::GeneratedName, false}, false,
       FileDecision::StillSkipped},
      {"same, with id, journal", IndexedFileState{10, 20, SkipReason::GeneratedName, true}, true,
       FileDecision::StillSkipped},
      {"same, without id, journal", IndexedFileState{10, 20, SkipReason::GeneratedName, false},
       true, FileDecision::StoreNameOnly},
      {"other reason", IndexedFileState{10, 20, SkipReason::TooLarge, true}, false,
       FileDecision::StoreNameOnly},
      {"stored with content", IndexedFileState{10, 20, kContent, true}, false,
       FileDecision::StoreNameOnly},
      {"other size", IndexedFileState{9, 20, SkipReason::GeneratedName, true}, false,
       FileDecision::StoreNameOnly},
      {"other time", IndexedFileState{10, 19, SkipReason::GeneratedName, true}, false,
       FileDecision::StoreNameOnly},
  };
  ExpectDecisions(listed, cases);
}

}  // namespace
}  // namespace Kest::Core::Indexing

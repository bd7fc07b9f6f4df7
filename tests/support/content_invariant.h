#pragma once
// The index's central invariant, checked against the database itself: every
// files row with skip NULL has exactly one content row with its id as
// rowid, and no content row exists without such a files row.

#include <string>
#include <vector>

namespace Kest::Core::Storage {
class IndexWriter;
}

namespace Kest::Testing {

// Every breach found, one line each; empty when the invariant holds. Runs on
// the writer's connection, so it sees uncommitted changes.
std::vector<std::string> ContentInvariantBreaches(Core::Storage::IndexWriter& writer);

}  // namespace Kest::Testing

#pragma once
// Everything an index stores, one line per folder or file row, in a form
// that two indexes of the same tree share (no row ids, no run stamps; roots
// by path). A content row is checked against the file on disk: the line
// says so when the stored trigrams do not hold the file's text.

#include <string>
#include <vector>

namespace Kest::Core::Storage {
class IndexWriter;
}

namespace Kest::Testing {

// Sorted; runs on the writer's connection, so it sees uncommitted changes.
std::vector<std::string> Snapshot(Core::Storage::IndexWriter& writer);

}  // namespace Kest::Testing

#pragma once
// The index writer for the commands that change the index (add, remove,
// update), with the one way they report that it cannot be had.

#include <optional>
#include <string>

#include "core/storage/index_writer.h"

namespace Kest::Cli {

// The writer of the index at database; none, after Report::Fail has said
// why, when another process is writing the index or the index is one this
// program cannot use. Other failures of the open escape.
std::optional<Core::Storage::IndexWriter> OpenWriter(const std::string& database);

}  // namespace Kest::Cli

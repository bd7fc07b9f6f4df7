#pragma once
// Listing the registered roots, shared by the writer and the reader.

#include <cstdint>
#include <vector>

#include "core/storage/root_record.h"
#include "core/storage/statement_factory.h"

namespace Kest::Core::Storage {

class RootQueries {
 public:
  // Every root, ascending by key (BINARY collation). A file of schema
  // version 1 has no names_pending column; its roots read as names pending.
  static std::vector<RootRecord> List(const StatementFactory& factory, int32_t schema_version);
};

}  // namespace Kest::Core::Storage

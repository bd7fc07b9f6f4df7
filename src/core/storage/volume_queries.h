#pragma once
// Listing the volumes, shared by the writer and the reader.

#include <vector>

#include "core/storage/statement_factory.h"
#include "core/storage/volume_record.h"

namespace Kest::Core::Storage {

class VolumeQueries {
 public:
  // Every volume, ascending by id.
  static std::vector<VolumeRecord> List(const StatementFactory& factory);
};

}  // namespace Kest::Core::Storage

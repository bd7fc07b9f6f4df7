#pragma once
// A writer changed the index file under a reader that reads it as it stands
// (core/storage/index_reader.h): what was read may mix two states.

#include <stdexcept>

namespace Kest::Core::Storage {

class IndexChangedError : public std::runtime_error {
 public:
  IndexChangedError()
      : std::runtime_error("the index changed while it was being read; run the command again") {}
};

}  // namespace Kest::Core::Storage

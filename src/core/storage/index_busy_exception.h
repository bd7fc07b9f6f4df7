#pragma once
// Another process holds the index lock: the one writer exists already.

#include <stdexcept>
#include <string>

namespace Kest::Core::Storage {

class IndexBusyException : public std::runtime_error {
 public:
  // `path` is the database path exactly as the opener passed it.
  explicit IndexBusyException(const std::string& path)
      : std::runtime_error("another kest process is updating the index (" + path +
                           "); try again when it finishes") {}
};

}  // namespace Kest::Core::Storage

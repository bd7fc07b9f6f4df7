/*
 * Computes the index database path: the KEST_INDEX variable when set and non-empty, otherwise
 * index.db in the platform's index folder.
 */
#include "core/storage/index_location.h"

#include "windows/environment.h"
#include "windows/path_util.h"

namespace Kest::Core::Storage {

using Windows::Environment;
using Windows::PathUtil;

std::string IndexLocation::DefaultPath() {
  if (auto configured = Environment::Variable("KEST_INDEX"); configured && !configured->empty()) {
    return PathUtil::FullPath(*configured);
  }
  return PathUtil::Join(Environment::IndexFolder(), "index.db");
}

}  // namespace Kest::Core::Storage

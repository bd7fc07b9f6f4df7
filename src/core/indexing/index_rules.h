#pragma once
// The test made on a file before it is opened: from its path and listed size
// alone, whether its content may be read.

#include <cstdint>
#include <optional>
#include <string_view>

#include "core/indexing/indexing_options.h"
#include "core/storage/skip_reason.h"

namespace Kest::Core::Indexing {

class IndexRules {
 public:
  // None when the content may be read; otherwise TooLarge, ExcludedType or
  // GeneratedName, tested in that order.
  static std::optional<Storage::SkipReason> CheckFile(const IndexingOptions& options,
                                                      std::string_view path, int64_t size);
};

}  // namespace Kest::Core::Indexing

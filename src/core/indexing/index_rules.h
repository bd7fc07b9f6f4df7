#pragma once
// The tests made on a listed entry before it is opened: whether it is left
// out altogether, and from a file's path and listed size alone, whether its
// content may be read. The walk and the change-journal applier both ask.

#include <cstdint>
#include <optional>
#include <string_view>

#include "core/indexing/indexing_options.h"
#include "core/storage/skip_reason.h"

namespace Kest::Core::Indexing {

class IndexRules {
 public:
  // Hidden, system and reparse-point (link) entries below a root are never
  // indexed.
  static bool IsLeftOut(uint32_t attributes);
  // A folder whose name is one of the excluded folder names.
  static bool IsExcludedFolder(const IndexingOptions& options, std::string_view path);
  // None when the content may be read; otherwise TooLarge, ExcludedType or
  // GeneratedName, tested in that order.
  static std::optional<Storage::SkipReason> CheckFile(const IndexingOptions& options,
                                                      std::string_view path, int64_t size);
};

}  // namespace Kest::Core::Indexing

#pragma once
// The values that decide what indexing leaves out. One shared instance,
// IndexingOptions::Default, serves the walker, the reader, the pipeline and
// the change-journal applier alike, so a file is treated the same whichever
// of them meets it. Nothing configures it.

#include <cstdint>
#include <string>
#include <vector>

#include "core/text/text_compare.h"

namespace Kest::Core::Indexing {

class IndexingOptions {
 public:
  IndexingOptions(Text::IgnoreCaseSet excluded_directory_names,
                  std::vector<std::string> generated_suffixes,
                  Text::IgnoreCaseSet excluded_extensions, int64_t max_file_bytes,
                  int32_t max_line_length);

  static const IndexingOptions& Default();

  // Folder names left out wherever they occur (the whole name, ignoring case).
  const Text::IgnoreCaseSet ExcludedDirectoryNames;
  // File-name endings that mark generated files, tried in this order.
  const std::vector<std::string> GeneratedSuffixes;
  // Extensions, with their dot, of files that are not text.
  const Text::IgnoreCaseSet ExcludedExtensions;
  const int64_t MaxFileBytes;
  // In UTF-16 code units.
  const int32_t MaxLineLength;
};

}  // namespace Kest::Core::Indexing

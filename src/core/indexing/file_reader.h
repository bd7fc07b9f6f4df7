#pragma once
// Reading one file for content indexing: one open with full sharing, the
// identity and the length through that handle, positional reads into one
// buffer of that length, then decoding. Stateless; called from many
// threads at once.

#include <optional>
#include <string>
#include <variant>

#include "core/indexing/indexing_options.h"
#include "core/indexing/walk_item.h"
#include "core/storage/skip_reason.h"
#include "windows/file_id.h"

namespace Kest::Core::Indexing {

// A file read for content indexing: the item as listed, the identity of the
// handle it was read through, and its text (UTF-8, possibly empty).
struct IndexDocument {
  FileItem File;
  Windows::FileId Frn;
  std::string Text;

  bool operator==(const IndexDocument&) const = default;
};

std::ostream& operator<<(std::ostream& out, const IndexDocument& document);

// A file whose content is not indexed: why, and the identity of the handle
// when the file was opened and identified before the reason was found.
struct SkippedFile {
  Storage::SkipReason Reason = Storage::SkipReason::Unreadable;
  std::optional<Windows::FileId> Frn;

  bool operator==(const SkippedFile&) const = default;
};

using FileReadResult = std::variant<IndexDocument, SkippedFile>;

class FileReader {
 public:
  // The document, or the file skipped with reason TooLarge (the length as
  // opened is above MaxFileBytes), Binary, LongLines or Unreadable (opening,
  // identifying or reading failed with a system error). Other failures
  // propagate.
  static FileReadResult Read(const FileItem& item, const IndexingOptions& options);
};

}  // namespace Kest::Core::Indexing

#include "core/indexing/file_reader.h"

#include <ostream>
#include <system_error>

#include "core/indexing/text_decoder.h"
#include "windows/file_identity.h"
#include "windows/shared_read_file.h"
#include "windows/system_error.h"

namespace Kest::Core::Indexing {

using Storage::SkipReason;

std::ostream& operator<<(std::ostream& out, const IndexDocument& document) {
  return out << "IndexDocument { File = " << document.File << ", Frn = " << document.Frn.ToString()
             << ", Text = " << document.Text << " }";
}

std::optional<IndexDocument> FileReader::Read(const FileItem& item, const IndexingOptions& options,
                                              SkipReason& reason,
                                              std::optional<Windows::FileId>& frn) {
  reason = SkipReason::TooLarge;
  frn.reset();
  std::string bytes;
  try {
    Windows::SharedReadFile file(item.Path);
    frn = Windows::FileIdentity::Of(file.Handle());
    int64_t length = file.Length();
    if (length > options.MaxFileBytes) return std::nullopt;
    bytes = file.ReadUpTo(length);
  } catch (const Windows::SystemError&) {
    reason = SkipReason::Unreadable;
    return std::nullopt;
  } catch (const std::system_error&) {
    reason = SkipReason::Unreadable;
    return std::nullopt;
  }
  auto text = TextDecoder::Decode(std::move(bytes), options.MaxLineLength, reason);
  if (!text) return std::nullopt;
  return IndexDocument{item, *frn, std::move(*text)};
}

}  // namespace Kest::Core::Indexing

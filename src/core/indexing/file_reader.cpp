/*
 * Reads one listed file for content indexing. It opens the file once, takes the file id and the
 * length from that handle, refuses files longer than MaxFileBytes before reading, and passes the
 * bytes to TextDecoder, which returns either text or the reason for a skip.
 */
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

FileReadResult FileReader::Read(const FileItem& item, const IndexingOptions& options) {
  std::optional<Windows::FileId> frn;
  std::string bytes;
  try {
    Windows::SharedReadFile file(item.Path);
    frn = Windows::FileIdentity::Of(file.Handle());
    int64_t length = file.Length();
    // The length as opened is what is checked, not the listed size, and the id found is kept in
    // the skip.
    if (length > options.MaxFileBytes) return SkippedFile{SkipReason::TooLarge, frn};
    bytes = file.ReadUpTo(length);
  } catch (const Windows::SystemError&) {
    // frn stays empty when the open or the identity lookup is what failed.
    return SkippedFile{SkipReason::Unreadable, frn};
  } catch (const std::system_error&) {
    return SkippedFile{SkipReason::Unreadable, frn};
  }
  TextDecoder::Decoded decoded = TextDecoder::Decode(std::move(bytes), options.MaxLineLength);
  auto* text = std::get_if<std::string>(&decoded);
  // The decoder's reason (Binary or LongLines) is reported with the id already taken.
  if (!text) return SkippedFile{std::get<SkipReason>(decoded), frn};
  return IndexDocument{item, *frn, std::move(*text)};
}

}  // namespace Kest::Core::Indexing

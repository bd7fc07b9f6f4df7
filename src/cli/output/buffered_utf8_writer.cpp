/*
 * Gathers text into one fixed buffer and passes it to the sink in buffer-sized pieces. Write
 * repairs ill-formed UTF-8 first, unless names may be any bytes.
 */
#include "cli/output/buffered_utf8_writer.h"

#include <algorithm>
#include <exception>
#include <string>
#include <utility>

#include "base/errors.h"
#include "core/text/utf8.h"
#include "windows/path_util.h"

namespace Kest::Cli::Output {

BufferedUtf8Writer::BufferedUtf8Writer(Sink sink)
    : sink_(std::move(sink)), bytes_(std::make_unique<char[]>(kCapacity)) {}

void BufferedUtf8Writer::Write(std::string_view utf8) {
  // When the valid prefix covers the whole input, nothing needs repair, so no temporary string is
  // built.
  if (Windows::PathUtil::NamesMayBeAnyBytes || Core::Text::ValidUtf8Prefix(utf8) == utf8.size()) {
    Append(utf8);
    return;
  }
  std::string repaired;
  Core::Text::AppendRepairedUtf8(repaired, utf8);
  Append(repaired);
}

void BufferedUtf8Writer::Append(std::string_view bytes) {
  // Most pieces are a few bytes and fit: no loop, one copy.
  if (bytes.size() <= kCapacity - count_) {
    std::copy_n(bytes.data(), bytes.size(), bytes_.get() + count_);
    count_ += bytes.size();
    return;
  }
  while (!bytes.empty()) {
    if (count_ == kCapacity) Flush();
    // Example: with 65,000 bytes buffered and 2,000 to append, 536 fill the buffer, which is
    // flushed on the next pass, and the other 1,464 stay buffered.
    std::size_t n = std::min(kCapacity - count_, bytes.size());
    std::copy_n(bytes.data(), n, bytes_.get() + count_);
    count_ += n;
    bytes.remove_prefix(n);
  }
}

void BufferedUtf8Writer::Flush() {
  if (count_ == 0) return;
  std::size_t count = std::exchange(count_, 0);
  try {
    sink_(std::string_view(bytes_.get(), count));
  } catch (...) {
    std::throw_with_nested(Core::IoError("cannot write to standard output"));
  }
}

}  // namespace Kest::Cli::Output

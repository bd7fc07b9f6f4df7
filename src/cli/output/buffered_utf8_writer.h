#pragma once
// The text writer of a redirected standard output: UTF-8 without byte-order
// mark, gathered 65536 bytes at a time and handed to a byte sink only when
// that buffer is full or at a flush, so a large result costs few writes.
// Bytes that are not well-formed UTF-8 leave as U+FFFD, EF BF BD, so the
// output is valid UTF-8, except where names may be any bytes (POSIX): there
// a path leaves as the bytes that open it.

#include <functional>
#include <memory>
#include <string_view>

#include "cli/output/text_writer.h"

namespace Kest::Cli::Output {

class BufferedUtf8Writer final : public TextWriter {
 public:
  static constexpr std::size_t kCapacity = 65536;

  // Takes a whole buffer's bytes; raises on failure (a SystemError, which
  // reaches the caller nested in an IoError).
  using Sink = std::function<void(std::string_view bytes)>;

  explicit BufferedUtf8Writer(Sink sink);

  void Write(std::string_view utf8) override;
  // On failure the buffered bytes are dropped: they were partly written, and
  // offering them again could repeat lines.
  void Flush() override;

 private:
  void Append(std::string_view bytes);

  Sink sink_;
  std::unique_ptr<char[]> bytes_;  // kCapacity bytes, allocated once
  std::size_t count_ = 0;
};

}  // namespace Kest::Cli::Output

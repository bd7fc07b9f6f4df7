#pragma once
// Where the lines of search and find go: the console, or the buffered byte
// stream of a redirected standard output. Text comes in as UTF-8 pieces, each
// whole (never a character split between two calls); nothing flushes by
// itself except a full buffer.

#include <string_view>

namespace Kest::Cli::Output {

class TextWriter {
 public:
  virtual ~TextWriter() = default;
  // IoError when the output refuses it.
  virtual void Write(std::string_view utf8) = 0;
  // A name from the file system: exactly as it is, except on a terminal,
  // where its control characters are shown (core/text/control_escape.h).
  virtual void WriteName(std::string_view utf8) { Write(utf8); }
  // Sends out what is buffered. IoError when the output refuses it.
  virtual void Flush() = 0;
};

}  // namespace Kest::Cli::Output

#pragma once
// The standard output of search and find, opened once per command after its
// own checks and hints: the console writer when standard output is a
// console (a terminal on POSIX), else a buffered UTF-8 stream over the raw
// output. It also decides once whether results are coloured.

#include <memory>

#include "cli/output/text_writer.h"
#include "windows/console_writer.h"

namespace Kest::Cli::Output {

class Stdout {
 public:
  // What writing to a redirected output does once the reader of its pipe
  // has gone: drop the bytes and go on, or fail as a full disk does, so that
  // a search whose reader has all it wants stops at once.
  enum class WhenReaderGone { Drop, Fail };

  // Never fails for a missing or redirected output: without a usable
  // standard output everything written is discarded.
  static Stdout Open(WhenReaderGone when_gone = WhenReaderGone::Drop);

  Stdout(Stdout&&) noexcept;
  Stdout& operator=(Stdout&&) = delete;
  // Disposes, losing any failure; commands call Dispose themselves.
  ~Stdout();

  // The console writer, or none when standard output is redirected.
  Windows::ConsoleWriter* Console() const { return console_.get(); }
  // What every result goes through (the console itself on a console).
  TextWriter& Writer() const { return *writer_; }
  // The console understands escape sequences and NO_COLOR is unset or empty.
  bool Color() const { return color_; }
  bool IsPipe() const { return console_ == nullptr; }

  // Flushes what is left. On a console an IoError reaches the caller; a
  // redirected output's failure is ignored here, since the command has
  // already produced everything it could.
  void Dispose();

 private:
  Stdout(std::unique_ptr<Windows::ConsoleWriter> console, std::unique_ptr<TextWriter> writer,
         bool color);

  std::unique_ptr<Windows::ConsoleWriter> console_;
  std::unique_ptr<TextWriter> writer_;
  bool color_;
  bool disposed_ = false;
};

}  // namespace Kest::Cli::Output

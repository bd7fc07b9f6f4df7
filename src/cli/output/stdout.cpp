/*
 * Opens standard output once per command. A console gets a ConsoleTextWriter over the console
 * writer, and colour is decided from the console's support and NO_COLOR. Any other output gets a
 * BufferedUtf8Writer whose sink writes raw bytes to the stdout stream, where the WhenReaderGone
 * choice decides what a vanished pipe reader means. The Stdout owns both writers. Dispose runs at
 * most once: it disposes the console, or flushes the buffer and swallows an IoError.
 */
#include "cli/output/stdout.h"

#include <optional>
#include <string>
#include <utility>

#include "base/errors.h"
#include "cli/output/buffered_utf8_writer.h"
#include "core/text/control_escape.h"
#include "windows/environment.h"
#include "windows/stdout_stream.h"
#include "windows/system_error.h"

namespace Kest::Cli::Output {
namespace {

// The console as a TextWriter; the Stdout owns the console writer itself.
class ConsoleTextWriter final : public TextWriter {
 public:
  explicit ConsoleTextWriter(Windows::ConsoleWriter& console) : console_(console) {}
  void Write(std::string_view utf8) override { console_.Write(utf8); }
  void WriteName(std::string_view utf8) override {
    // This writer is made only when standard output is a console, so every name written through it
    // has its control characters escaped.
    console_.Write(Core::Text::EscapeControls(utf8));
  }
  void Flush() override { console_.Flush(); }

 private:
  Windows::ConsoleWriter& console_;
};

}  // namespace

Stdout Stdout::Open(WhenReaderGone when_gone) {
  if (auto console = Windows::ConsoleWriter::TryOpenStdout()) {
    bool color = console->SupportsVirtualTerminal();
    if (color) {
      std::optional<std::string> no_color = Windows::Environment::Variable("NO_COLOR");
      // A non-empty NO_COLOR turns colour off, while one that is set but empty counts as unset:
      // NO_COLOR=1 gives no colour, and NO_COLOR= keeps it.
      color = !no_color || no_color->empty();
    }
    auto writer = std::make_unique<ConsoleTextWriter>(*console);
    return Stdout(std::move(console), std::move(writer), color);
  }
  auto writer = std::make_unique<BufferedUtf8Writer>(
      [stream = Windows::StdoutStream::Open(), when_gone](std::string_view bytes) mutable {
        try {
          stream.Write(bytes);
        } catch (const Windows::SystemError& error) {
          // Only a reader-gone error under Drop is swallowed, losing those bytes while writing
          // goes on; every other system error, and reader-gone under Fail, propagates.
          if (!error.IsReaderGone() || when_gone == WhenReaderGone::Fail) throw;
        }
      });
  return Stdout(nullptr, std::move(writer), false);
}

Stdout::Stdout(std::unique_ptr<Windows::ConsoleWriter> console, std::unique_ptr<TextWriter> writer,
               bool color)
    : console_(std::move(console)), writer_(std::move(writer)), color_(color) {}

Stdout::Stdout(Stdout&& other) noexcept
    : console_(std::move(other.console_)),
      writer_(std::move(other.writer_)),
      color_(other.color_),
      disposed_(std::exchange(other.disposed_, true)) {}

Stdout::~Stdout() {
  try {
    Dispose();
  } catch (...) {
    // A destructor cannot report it; Dispose is the call that can.
  }
}

void Stdout::Dispose() {
  if (disposed_) return;
  disposed_ = true;
  // On a console, disposing the console writer takes the place of a flush, and its IoError is not
  // caught here.
  if (console_) {
    console_->Dispose();
    return;
  }
  try {
    // disposed_ is already set, so a flush failure dropped here is never retried by a later
    // Dispose or by the destructor.
    writer_->Flush();
  } catch (const Core::IoError&) {
  }
}

}  // namespace Kest::Cli::Output

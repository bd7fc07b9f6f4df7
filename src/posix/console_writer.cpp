/*
 * Writes console output to standard output on POSIX, but only when standard output is a terminal;
 * text is gathered in a buffer whose sink writes the bytes straight to the descriptor.
 */
#include "windows/console_writer.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "windows/console_buffer.h"
#include "windows/environment.h"

namespace Kest::Windows {

class ConsoleWriter::PlatformConsole final : public Console {
 public:
  PlatformConsole()
      : buffer_([](std::span<const char> bytes) -> std::size_t {
          // Returns how many bytes one write took, which may be fewer than offered; an interrupted
          // write is retried and any other failure reports 0.
          for (;;) {
            ssize_t written = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
            if (written >= 0) return static_cast<std::size_t>(written);
            if (errno != EINTR) return 0;
          }
        }) {}

  void Write(std::string_view utf8) override { buffer_.Append(utf8); }
  void Flush() override { buffer_.Flush(); }

 private:
  ConsoleBuffer<char> buffer_;
};

std::unique_ptr<ConsoleWriter> ConsoleWriter::TryOpenStdout() {
  if (!isatty(STDOUT_FILENO)) return nullptr;
  // An unset TERM also counts as not dumb, so escape sequences are assumed unless TERM is exactly
  // "dumb".
  bool virtual_terminal = Environment::Variable("TERM") != "dumb";
  return std::unique_ptr<ConsoleWriter>(
      new ConsoleWriter(std::make_unique<PlatformConsole>(), virtual_terminal));
}

std::string_view ConsoleWriter::NewLine() const { return "\n"; }

}  // namespace Kest::Windows

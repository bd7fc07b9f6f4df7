#pragma once
// Search and find results written straight to the console. Windows: UTF-16
// through WriteConsoleW, bypassing the code page, 8192 UTF-16 units at a
// time. POSIX: when standard output is a terminal, its UTF-8 bytes 8192 at a
// time. Text comes in as UTF-8; invalid sequences show as U+FFFD on Windows.

#include <memory>
#include <string_view>
#include <utility>

namespace Kest::Windows {

class ConsoleWriter {
 public:
  // A writer for standard output, or none when it is not a console (a file,
  // a pipe, or absent). Windows turns virtual-terminal processing on and
  // leaves it on for the rest of the process.
  static std::unique_ptr<ConsoleWriter> TryOpenStdout();

  ConsoleWriter(const ConsoleWriter&) = delete;
  ConsoleWriter& operator=(const ConsoleWriter&) = delete;
  // Flushes; a failure is lost here, so callers that care Dispose first.
  ~ConsoleWriter() {
    try {
      console_->Flush();
    } catch (...) {
    }
  }

  // Whether the console understands escape sequences, so colour can be used.
  // Windows: virtual-terminal processing was on or could be turned on.
  // POSIX: TERM is not "dumb".
  bool SupportsVirtualTerminal() const { return supports_virtual_terminal_; }
  // The console's line ending: "\r\n" on Windows, "\n" on POSIX.
  std::string_view NewLine() const;

  // Appends to the buffer, writing out each full buffer first. IoError
  // "cannot write to the console" when the console refuses output.
  void Write(std::string_view utf8) { console_->Write(utf8); }
  // Writes out what is buffered; on IoError the text stays buffered.
  void Flush() { console_->Flush(); }
  void Dispose() { Flush(); }

 private:
  // The platform's console with its buffer.
  class Console {
   public:
    virtual ~Console() = default;
    virtual void Write(std::string_view utf8) = 0;
    virtual void Flush() = 0;
  };
  class PlatformConsole;

  ConsoleWriter(std::unique_ptr<Console> console, bool supports_virtual_terminal)
      : console_(std::move(console)), supports_virtual_terminal_(supports_virtual_terminal) {}

  std::unique_ptr<Console> console_;
  bool supports_virtual_terminal_;
};

}  // namespace Kest::Windows

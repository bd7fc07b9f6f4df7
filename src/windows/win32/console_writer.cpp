/*
 * Opens the process's standard output as a writer only when it is a real console, converting UTF-8
 * text to UTF-16 and sending it through a ConsoleBuffer to WriteConsoleW. TryOpenStdout also tries
 * to switch on virtual-terminal processing and tells the writer whether that holds.
 */
#include <windows.h>

#include <string>

#include "windows/console_buffer.h"
#include "windows/console_writer.h"
#include "windows/interop/wide.h"

namespace Kest::Windows {

class ConsoleWriter::PlatformConsole final : public Console {
 public:
  explicit PlatformConsole(HANDLE handle)
      : buffer_([handle](std::span<const wchar_t> units) -> std::size_t {
          DWORD written = 0;
          if (!WriteConsoleW(handle, units.data(), static_cast<DWORD>(units.size()), &written,
                             nullptr)) {
            // A failed WriteConsoleW reports zero units written, as if nothing went out.
            return 0;
          }
          return written;
        }) {}

  void Write(std::string_view utf8) override {
    Interop::ToWide(utf8, wide_);
    buffer_.Append(wide_);
  }
  void Flush() override { buffer_.Flush(); }

 private:
  ConsoleBuffer<wchar_t> buffer_;
  std::wstring wide_;  // reused, so that writing allocates only for a longer text than before
};

std::unique_ptr<ConsoleWriter> ConsoleWriter::TryOpenStdout() {
  // The handle is the process's; the writer borrows it and never closes it.
  HANDLE handle = GetStdHandle(STD_OUTPUT_HANDLE);
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return nullptr;
  DWORD mode = 0;
  // GetConsoleMode fails when output is redirected to a file or pipe, so no writer is made then.
  if (!GetConsoleMode(handle, &mode)) return nullptr;
  bool virtual_terminal = (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0 ||
                          SetConsoleMode(handle, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
  return std::unique_ptr<ConsoleWriter>(
      new ConsoleWriter(std::make_unique<PlatformConsole>(handle), virtual_terminal));
}

std::string_view ConsoleWriter::NewLine() const { return "\r\n"; }

}  // namespace Kest::Windows

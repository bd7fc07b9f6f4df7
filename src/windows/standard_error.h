#pragma once
// Standard error as the command line writes to it: whether it is a terminal
// (a console) or redirected to a file or pipe, the terminal's width, and
// writing UTF-8 text to it.
// Windows: GetConsoleMode, the screen buffer's width, WriteConsoleW.
// POSIX: isatty, ioctl TIOCGWINSZ, write.

#include <optional>
#include <string_view>

namespace Kest::Windows {

class StandardError {
 public:
  // Whether standard error is a terminal rather than a file or a pipe.
  static bool IsTerminal();
  // The terminal's width in character cells; none when standard error is
  // not a terminal or the terminal does not tell.
  static std::optional<int> Width();
  // Writes the UTF-8 text at once, unbuffered. Lines end with "\n"; where
  // the platform ends lines with CR LF it writes that.
  static void Write(std::string_view text);
};

}  // namespace Kest::Windows

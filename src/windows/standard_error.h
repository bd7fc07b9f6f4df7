#pragma once
// Standard error as the command line writes to it: whether it is a terminal
// (a console) or redirected to a file or pipe, the terminal's width, and
// writing UTF-8 text to it.
// Windows: GetConsoleMode, the screen buffer's width, WriteConsoleW.
// POSIX: isatty, ioctl TIOCGWINSZ, write.
//
// Text may leave its last line open, to be finished or drawn over later
// ("Compacting the index...", the progress line). Every write goes through
// here, so here alone knows whether the last one ended its line, and a
// message that must start a line of its own (WriteLines) ends an open one
// first, on a terminal and in a pipe alike.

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
  // Writes the UTF-8 text at once, unbuffered, where the last write left
  // off. Lines end with "\n"; where the platform ends lines with CR LF it
  // writes that.
  static void Write(std::string_view text);
  // The same for whole lines, which start a line of their own: when the last
  // write left its line open (it ended neither with "\n" nor with a "\r",
  // after which the next text draws the line again from its start), that
  // line is ended first.
  static void WriteLines(std::string_view lines);

 private:
  // The platform's own unbuffered write.
  static void WriteBytes(std::string_view text);
};

}  // namespace Kest::Windows

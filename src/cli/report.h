#pragma once
// How every command speaks to the user outside its results: the exit codes
// and the lines on standard error. Standard output carries results only, so
// everything here goes to standard error.
//
//   kest: <message>    a failure, or a problem that does not end the command
//   hint: <message>    advice about the index or the pattern
//   <text>             reports, notes, notices, interruption messages
// Every line goes out through cli/output/terminal_text.h: on a terminal its
// control characters are shown (any line may name a file); redirected, the
// bytes stay as they are. Each line starts a line of its own, also after
// text that Text left open.

#include <string>
#include <string_view>

namespace Kest::Cli {

namespace ExitCode {
inline constexpr int Success = 0;
inline constexpr int NoMatch = 1;  // search or find matched nothing
// A command line that does not parse, or a failure no command expects (the
// command tree's own handler).
inline constexpr int Unhandled = 1;
inline constexpr int Failure = 2;        // a failure the command reported itself
inline constexpr int HungUp = 129;       // the terminal went away (SIGHUP)
inline constexpr int Interrupted = 130;  // Ctrl+C (SIGINT)
inline constexpr int Terminated = 143;   // shutdown notification (SIGTERM)
}  // namespace ExitCode

class Report {
 public:
  Report() = delete;

  // Writes "kest: <message>" as one line; returns ExitCode::Failure.
  static int Fail(std::string_view message);
  // The same line for a problem that does not end the command.
  static void Problem(std::string_view message);
  // "kest: <message>\n", for text that reaches standard error another way
  // (through the progress line).
  static std::string ProblemLine(std::string_view message);
  // "hint: <message>" as one line.
  static void Hint(std::string_view message);
  // One line, given without its end: a report, note or notice.
  static void Line(std::string_view line);
  // Text the program words itself, its lines ended with "\n"
  // (Output::TerminalText::Text); a line that names a file goes through Line.
  // It goes on where the last text left off, so it may finish an open line.
  static void Text(std::string_view text);
};

}  // namespace Kest::Cli

#pragma once
// The one way a line reaches a terminal. Any line may name a file, and a
// control character in a name, written raw, would move the cursor, retitle
// the window or fake a line; so on a terminal every control character in a
// line is shown as core/text/control_escape.h writes it, and only the line's
// end is the writer's own. Redirected to a file or a pipe the bytes stay as
// they are, so that names read back from the output are the real ones.
//
// Standard error (cli/report.h and the progress line's Print) and the
// line-by-line standard output (cli/output/stdout_lines.h) write through here;
// search and find show names through TextWriter::WriteName.

#include <string>
#include <string_view>

namespace Kest::Cli::Output::TerminalText {

// The line, given without its end, followed by `line_end`.
std::string Line(std::string_view line, bool terminal, std::string_view line_end = "\n");

// Text the program words itself: its lines end with "\n" (the last may be
// left open, to be finished or drawn over later), and a "\r" that starts a
// line draws it again from its start. On a terminal every other control
// character is shown; a name with a line break in it needs Line.
std::string Text(std::string_view text, bool terminal);

}  // namespace Kest::Cli::Output::TerminalText

/*
 * Writes every message to standard error through TerminalText, asking at each call whether
 * standard error is a terminal. Fail, Problem and Hint add their prefixes and end the line. Text
 * writes without adding a line end.
 */
#include "cli/report.h"

#include <string>

#include "cli/output/terminal_text.h"
#include "windows/standard_error.h"

namespace Kest::Cli {

int Report::Fail(std::string_view message) {
  Problem(message);
  return ExitCode::Failure;
}

void Report::Problem(std::string_view message) {
  Windows::StandardError::WriteLines(ProblemLine(message));
}

std::string Report::ProblemLine(std::string_view message) {
  return Output::TerminalText::Line("kest: " + std::string(message),
                                    Windows::StandardError::IsTerminal());
}

void Report::Hint(std::string_view message) { Line("hint: " + std::string(message)); }

void Report::Line(std::string_view line) {
  Windows::StandardError::WriteLines(
      Output::TerminalText::Line(line, Windows::StandardError::IsTerminal()));
}

// Write rather than WriteLines, because the text may leave a line open for the next call.
void Report::Text(std::string_view text) {
  Windows::StandardError::Write(
      Output::TerminalText::Text(text, Windows::StandardError::IsTerminal()));
}

}  // namespace Kest::Cli

#include "cli/report.h"

#include <string>

#include "core/text/control_escape.h"
#include "windows/standard_error.h"

namespace Kest::Cli {
namespace {

// Messages name files and roots; a terminal shows their control characters.
std::string Shown(std::string_view message) {
  if (Windows::StandardError::IsTerminal()) return Core::Text::EscapeControls(message);
  return std::string(message);
}

}  // namespace

int Report::Fail(std::string_view message) {
  Problem(message);
  return ExitCode::Failure;
}

void Report::Problem(std::string_view message) {
  Windows::StandardError::Write(ProblemLine(message));
}

std::string Report::ProblemLine(std::string_view message) {
  return "kest: " + Shown(message) + "\n";
}

void Report::Hint(std::string_view message) {
  Windows::StandardError::Write("hint: " + Shown(message) + "\n");
}

void Report::Text(std::string_view text) { Windows::StandardError::Write(text); }

}  // namespace Kest::Cli

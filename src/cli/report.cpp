#include "cli/report.h"

#include <string>

#include "windows/standard_error.h"

namespace Kest::Cli {

int Report::Fail(std::string_view message) {
  Problem(message);
  return ExitCode::Failure;
}

void Report::Problem(std::string_view message) {
  Windows::StandardError::Write(ProblemLine(message));
}

std::string Report::ProblemLine(std::string_view message) {
  return "kest: " + std::string(message) + "\n";
}

void Report::Hint(std::string_view message) {
  Windows::StandardError::Write("hint: " + std::string(message) + "\n");
}

void Report::Text(std::string_view text) { Windows::StandardError::Write(text); }

}  // namespace Kest::Cli

/*
 * Turns a run's end into text and quotes arguments for a Windows command line.
 */
#include "windows/process_runner.h"

#include <cstdio>

namespace Kest::Windows {

std::string ProcessResult::Ending() const {
  if (Signal != 0) return Program + " was ended by signal " + std::to_string(Signal);
  if (ExitCode >= 0) return Program + " exited with code " + std::to_string(ExitCode);
  // A negative code is a status past 2^31 held in an int; it is printed as its unsigned bits in
  // hex.
  char code[16];
  std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(ExitCode));
  return Program + " exited with code " + code;
}

std::string ProcessRunner::QuoteArgument(std::string_view argument) {
  std::string quoted = "\"";
  size_t backslashes = 0;
  for (char c : argument) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    // Backslashes before a quote are doubled plus one that escapes the quote.
    quoted.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
    backslashes = 0;
    quoted += c;
  }
  quoted.append(backslashes * 2, '\\');
  return quoted + "\"";
}

}  // namespace Kest::Windows

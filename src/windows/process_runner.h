#pragma once
// Runs a program to its end and captures what it writes: the system's
// command-line tools (schtasks.exe, systemctl) are driven this way.

#include <string>
#include <string_view>
#include <vector>

namespace Kest::Windows {

// What one run of a program left behind.
struct ProcessResult {
  std::string Output;  // standard output, as text
  std::string Error;   // standard error, as text
  int ExitCode = 0;
};

class ProcessRunner {
 public:
  // Starts the program directly, not through a shell, with each argument
  // passed as one argument, without a window; standard input is inherited,
  // standard output and standard error are captured, and both are emptied
  // while it runs so that neither pipe can fill up and stall it; waits for
  // it to end, without a time limit. POSIX reads standard error on a second
  // thread and standard output on this one to their ends. Windows drains
  // both in turn and stops once the program has ended, since a process it
  // started may hold the pipes open. A program without a folder in its name is looked
  // up on PATH (POSIX). The output is decoded as the platform's console text
  // (Windows: the OEM code page; POSIX: the bytes as they come).
  // SystemError when the system cannot start the program; IsNotFound() tells
  // a program that is not there.
  static ProcessResult Run(const std::string& program, const std::vector<std::string>& arguments);

  // One argument quoted for the Windows command-line rules (those of
  // CommandLineToArgvW): in double quotes, with the backslashes before a
  // double quote (or before the closing quote) doubled and the quote escaped.
  static std::string QuoteArgument(std::string_view argument);
};

}  // namespace Kest::Windows

#pragma once
// Runs a program to its end and captures what it writes: the system's
// command-line tools (schtasks.exe, systemctl) are driven this way.

#include <string>
#include <string_view>
#include <vector>

namespace Kest::Windows {

// What one run of a program left behind.
struct ProcessResult {
  std::string Output;   // standard output, as text
  std::string Error;    // standard error, as text
  int ExitCode = 0;     // POSIX: 128 + the signal's number when a signal ended it
  int Signal = 0;       // POSIX: the signal that ended it; 0 when it exited
  std::string Program;  // the program's file name, as messages name it

  // How it ended, for a message when it said nothing: "<Program> exited
  // with code 1" (a code past 2^31, as Windows status codes are, in
  // hexadecimal: "0xC000013A") or "<Program> was ended by signal 9".
  std::string Ending() const;
};

class ProcessRunner {
 public:
  // Starts the program directly, not through a shell, with each argument
  // passed as one argument, without a window, and out of reach of what the
  // terminal sends this process (Ctrl+C, a hangup), so that the work it was
  // started for is done whatever the user does meanwhile. POSIX: in a
  // process group of its own, with standard input empty (/dev/null), since
  // such a group may not read the terminal. Windows: in a process group and
  // a (windowless) console of its own, with standard input inherited.
  // Standard output and standard error are captured, and both are emptied
  // while it runs so that neither pipe can fill up and stall it; waits for
  // it to end, without a time limit. POSIX reads standard error on a second
  // thread and standard output on this one to their ends. Windows drains
  // both in turn and stops once the program has ended, since a process it
  // started may hold the pipes open. A program without a folder in its name
  // is looked up on PATH (POSIX). The output is decoded as the platform's
  // console text (Windows: the OEM code page; POSIX: the bytes as they come).
  // SystemError when the system cannot start the program; IsNotFound() tells
  // a program that is not there.
  static ProcessResult Run(const std::string& program, const std::vector<std::string>& arguments);

  // One argument quoted for the Windows command-line rules (those of
  // CommandLineToArgvW): in double quotes, with the backslashes before a
  // double quote (or before the closing quote) doubled and the quote escaped.
  static std::string QuoteArgument(std::string_view argument);
};

}  // namespace Kest::Windows

#pragma once
// The program's own executable as the installer sees it: the version
// stamped into an executable file, whether a running process holds one, and
// where the running program was started from.
//
// Windows keeps the product version in the executable's version resource
// and counts a program as in use while an exclusive open of it fails. POSIX
// keeps the version text in the ELF section ".kest_version" that this
// program's build fills, and counts a program as in use while some process
// runs it (/proc/<pid>/exe names the same file): an open for writing does not
// fail with ETXTBSY on every kernel, and a rename over a running program
// always works.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Kest::Windows {

class ProgramImage {
 public:
  // The product version text stamped into the executable, as it stands;
  // none when the file carries none, is no executable, or does not exist.
  // SystemError when it exists but cannot be read.
  static std::optional<std::string> ProductVersion(const std::string& path);

  // Whether a running process holds the executable now, so that it cannot
  // be replaced yet. The calling process itself does not count (POSIX).
  // SystemError, with the system's reason as its message, when the test
  // itself is refused (IsAccessDenied: the file may not be opened for
  // writing, Windows; may not be examined, POSIX).
  static bool InUse(const std::string& path);

  // Whether a program may delete its own executable while it runs (POSIX);
  // Windows leaves that to a process that outlives it.
  static const bool DeletableWhileRunning;

  // Starts a program with the arguments, each quoted by the platform's
  // rules, without a window, in a process group of its own (out of reach of
  // the terminal's Ctrl+C and hangup) and without waiting for it: it may
  // outlive this process. A program without a folder in its name is searched for the
  // usual way. SystemError when it cannot be started.
  static void StartDetached(const std::string& program, const std::vector<std::string>& arguments);

  // The full path of the running program's executable; none when the
  // system cannot tell.
  static std::optional<std::string> CurrentPath();
  static uint32_t CurrentProcessId();
};

}  // namespace Kest::Windows

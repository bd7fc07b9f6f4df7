#pragma once
// Standard output for the line-by-line reports (status, the schedule
// status, the log): each line ends with the platform's line end and goes out
// at once, so a "kest: " line on standard error falls into place between
// them on a terminal. A terminal is shown the control characters of a line
// (cli/output/terminal_text.h).

#include <string_view>

#include "cli/output/stdout.h"

namespace Kest::Cli::Output {

class StdoutLines {
 public:
  StdoutLines() : out_(Stdout::Open()) {}

  void Write(std::string_view line);
  bool IsPipe() const { return out_.IsPipe(); }
  // Flushes; on a console an IoError reaches the caller.
  void Dispose() { out_.Dispose(); }

 private:
  Stdout out_;
};

}  // namespace Kest::Cli::Output

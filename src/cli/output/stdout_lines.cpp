/*
 * Writes each report line with the platform line end, escaping controls only on a console, and
 * flushes it at once.
 */
#include "cli/output/stdout_lines.h"

#include "cli/output/terminal_text.h"
#include "windows/file_system.h"

namespace Kest::Cli::Output {

void StdoutLines::Write(std::string_view line) {
  TextWriter& writer = out_.Writer();
  writer.Write(TerminalText::Line(line, !out_.IsPipe(), Windows::FileSystem::LineEnd));
  writer.Flush();
}

}  // namespace Kest::Cli::Output

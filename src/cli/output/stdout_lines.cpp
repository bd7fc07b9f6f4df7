#include "cli/output/stdout_lines.h"

#include "windows/file_system.h"

namespace Kest::Cli::Output {

void StdoutLines::Write(std::string_view line) {
  TextWriter& writer = out_.Writer();
  writer.Write(line);
  writer.Write(Windows::FileSystem::LineEnd);
  writer.Flush();
}

}  // namespace Kest::Cli::Output

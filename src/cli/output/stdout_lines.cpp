#include "cli/output/stdout_lines.h"

#include "windows/environment.h"

namespace Kest::Cli::Output {

void StdoutLines::Write(std::string_view line) {
  TextWriter& writer = out_.Writer();
  writer.Write(line);
  writer.Write(Windows::Environment::NewLine);
  writer.Flush();
}

}  // namespace Kest::Cli::Output

#include "cli/output/result_writer.h"

#include "cli/output/json_writer.h"
#include "cli/output/text_result_writer.h"

namespace Kest::Cli::Output {

std::unique_ptr<ResultWriter> ResultWriter::Create(TextWriter& writer, bool json, OutputMode mode,
                                                   bool color) {
  if (json) return std::make_unique<JsonWriter>(writer, mode);
  return std::make_unique<TextResultWriter>(writer, mode, color);
}

}  // namespace Kest::Cli::Output

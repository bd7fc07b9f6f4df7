/*
 * Builds the concrete result writer for a command and holds the one stop check that both writers
 * call between match lines.
 */
#include "cli/output/result_writer.h"

#include "base/errors.h"
#include "cli/output/json_writer.h"
#include "cli/output/text_result_writer.h"
#include "windows/cancel_signals.h"

namespace Kest::Cli::Output {

std::unique_ptr<ResultWriter> ResultWriter::Create(TextWriter& writer, bool json, OutputMode mode,
                                                   bool color, std::stop_token stop) {
  if (json) return std::make_unique<JsonWriter>(writer, mode, std::move(stop));
  return std::make_unique<TextResultWriter>(writer, mode, color, std::move(stop));
}

void ResultWriter::ThrowIfStopped() const {
  // The Ctrl+C signal is checked alongside the token, because the token is cancelled only a moment
  // after the signal arrives.
  if (stop_.stop_requested() || Windows::CancelSignals::Received()) {
    throw Core::OperationCanceledError();
  }
}

}  // namespace Kest::Cli::Output

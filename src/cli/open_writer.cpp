/*
 * Opens the index writer and turns its two expected refusals, a busy index and an unusable one,
 * into a reported failure and an empty result.
 */
#include "cli/open_writer.h"

#include "base/errors.h"
#include "cli/report.h"
#include "core/storage/index_busy_exception.h"

namespace Kest::Cli {

std::optional<Core::Storage::IndexWriter> OpenWriter(const std::string& database) {
  try {
    return Core::Storage::IndexWriter::Open(database);
  } catch (const Core::Storage::IndexBusyException& error) {
    Report::Fail(error.what());
  } catch (const Core::InvalidOperationError& error) {
    Report::Fail(error.what());
  }
  return std::nullopt;
}

}  // namespace Kest::Cli

/*
 * Runs a read-only command in attempts, and retries it once when its watched index file changed
 * before anything was shown.
 */
#include "cli/read_attempt.h"

#include "base/errors.h"
#include "cli/report.h"
#include "core/storage/index_changed_error.h"

namespace Kest::Cli {

using Core::Storage::IndexChangedError;

int ReadAttempt::Run(const std::function<int(ReadAttempt&)>& command) {
  // Each round starts with a fresh attempt that has no watch. A second round never loops again.
  for (int round = 1;; ++round) {
    ReadAttempt attempt;
    try {
      int code = command(attempt);
      if (code == ExitCode::Interrupted || !attempt.Changed()) return code;
    } catch (const IndexChangedError&) {
    } catch (const Core::OperationCanceledError&) {
      throw;
    } catch (...) {
      // Another failure counts as a symptom of the change only when the file did change.
      if (!attempt.Changed()) throw;
    }
    if (attempt.shown_ || round > 1) return Report::Fail(IndexChangedError().what());
  }
}

std::optional<Core::Storage::IndexReader> ReadAttempt::Open(const std::string& path) {
  std::optional<Core::Storage::IndexReader> reader = Core::Storage::IndexReader::TryOpen(path);
  // Without a reader there is no watch, so Changed stays false and nothing retries.
  if (reader) watch_ = reader->ChangeWatch();
  return reader;
}

void ReadAttempt::Showing() {
  if (!shown_ && Changed()) throw IndexChangedError();
  shown_ = true;
}

bool ReadAttempt::Changed() const { return watch_ && watch_->Changed(); }

}  // namespace Kest::Cli

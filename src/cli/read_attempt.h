#pragma once
// How the commands that only read the index (search, find, roots, status)
// give the answer of one committed state of it.
//
// A reader through the write-ahead log always does. One that reads the file
// as it stands (core/storage/index_reader.h) may have pages rewritten under
// it by a writer, and then fail as on a damaged file or answer from a mix of
// two states. When its file changed while the command read it, the command
// runs once more from the start if it has shown nothing yet; otherwise, or
// when the file changes again, it ends with the one line "the index changed
// while it was being read; run the command again" and ExitCode::Failure,
// after whatever it showed. A failure while the file stayed as it was is the
// command's own and escapes as it is.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/storage/file_change_watch.h"
#include "core/storage/index_reader.h"

namespace Kest::Cli {

class ReadAttempt {
 public:
  // Runs the command as above; its exit code otherwise.
  static int Run(const std::function<int(ReadAttempt&)>& command);

  // IndexReader::TryOpen, with the reader's file watched for this attempt.
  std::optional<Core::Storage::IndexReader> Open(const std::string& path);

  // Called before the command shows its first line, on either stream; a
  // change of the file before this point runs the command again, and
  // nothing of this attempt is shown.
  void Showing();

 private:
  ReadAttempt() = default;
  bool Changed() const;

  std::shared_ptr<Core::Storage::FileChangeWatch> watch_;
  bool shown_ = false;
};

}  // namespace Kest::Cli

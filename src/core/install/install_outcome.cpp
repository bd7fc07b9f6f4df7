/*
 * Builds the one-line text form of an InstallOutcome, turning its optional fields into empty text
 * when absent and joining the file paths with ", ".
 */
#include "core/install/install_outcome.h"

namespace Kest::Core::Install {

namespace {

// An absent value prints as nothing, so "PreviousVersion = " is followed directly by the next
// comma.
std::string Optional(const std::optional<std::string>& value) { return value ? *value : ""; }

}  // namespace

std::string InstallOutcome::ToString() const {
  std::string files;
  // The separator is added only once files already holds a path, so one path gives "[a]" and two
  // give "[a, b]".
  for (const std::string& file : Files) files += (files.empty() ? "" : ", ") + file;
  return "InstallOutcome { Installed = " + std::string(Installed ? "True" : "False") +
         ", Version = " + Version + ", PreviousVersion = " + Optional(PreviousVersion) +
         ", BackupDirectory = " + Optional(BackupDirectory) + ", Files = [" + files + "] }";
}

}  // namespace Kest::Core::Install

#pragma once
// The command "status": where the index is, how large it is, what it holds,
// when it was last brought up to date, whether scheduled updates are on,
// and, per volume that holds roots, how its next update will work. Reads the
// index without the lock and changes nothing.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "cli/command.h"
#include "core/storage/root_record.h"
#include "core/storage/volume_record.h"

namespace Kest::Cli {

class ReadAttempt;

class StatusCommand {
 public:
  StatusCommand() = delete;

  static Command Create();
  // The report on standard output. Exit code.
  static int Run();

  // "Files:   <n> with searchable text[, <n> more by name only], in <n> root(s)".
  static std::string FilesLine(std::int64_t files, std::int64_t name_only, std::size_t roots);
  // The head of one volume's block: an empty line, "Volume <guid path>",
  // then under indented labels its roots (" (interrupted)" after one not
  // ready) and its stored journal position. The "  Update:  " line with
  // UpdatePath follows it.
  static std::vector<std::string> VolumeLines(const Core::Storage::VolumeRecord& volume,
                                              const std::vector<Core::Storage::RootRecord>& roots);

  // How the next update of a volume will work, from its roots (in key
  // order) and its stored journal position: by the change journal (and
  // whether a rescan comes first), by rescanning, or not at all.
  static std::string UpdatePath(const std::vector<Core::Storage::RootRecord>& roots,
                                const Core::Storage::VolumeRecord& volume);

 private:
  // One attempt of Run (cli/read_attempt.h).
  static int Answer(ReadAttempt& attempt);
};

}  // namespace Kest::Cli

#pragma once
// kest roots: the registered roots in aligned columns on standard output,
// one line each: the path, its number of files with searchable text, and
// when it was last brought up to date (local time) or that its add was
// interrupted. It reads without the lock, so it works while another kest
// process writes; a root being added shows as interrupted until that add
// ends.
//
// Exit codes: 0, also when there is no index or no root (a notice on
// standard error; no database file is created); 2 for an index of an
// unsupported version, or one that changed while it was read
// (cli/read_attempt.h). Anything else escapes to the command tree (exit 1).

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "cli/command.h"
#include "core/storage/root_record.h"
#include "core/storage/utc_time.h"

namespace Kest::Cli {

class ReadAttempt;

class RootsCommand {
 public:
  // Writes a time as "yyyy-MM-dd HH:mm".
  using TimeText = std::function<std::string(Core::Storage::UtcTime)>;

  static Command Create();
  static int Run();

  // The listing's lines, without line ends, for the roots in their order
  // and the content-file count of each root id (absent counts 0).
  static std::vector<std::string> Listing(const std::vector<Core::Storage::RootRecord>& roots,
                                          const std::map<int64_t, int64_t>& counts,
                                          const TimeText& time_text = LocalTime);
  // The time in the local time zone as "yyyy-MM-dd HH:mm", 24-hour clock.
  static std::string LocalTime(Core::Storage::UtcTime time);

 private:
  // One attempt of Run (cli/read_attempt.h).
  static int Answer(ReadAttempt& attempt);
};

}  // namespace Kest::Cli

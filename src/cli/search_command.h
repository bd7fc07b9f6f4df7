#pragma once
// kest search <pattern>: the content search. Checks the options, the index,
// the pattern, the globs and the --root values before anything is read or
// written to standard output, so a bad command line costs no search; then
// prints the index-state hints, the results on standard output and the
// counts of files it could not verify on standard error.
//
// Exit codes: 0 when some file matched; 1 when none did; 2 for a failure it
// reports itself ("kest: " line); 130 when Ctrl+C stopped it. An I/O error
// on redirected output (a full disk) ends it quietly with 0. Anything else
// escapes to the command tree (exit 1).
//
// Fail, WriteHints and LastCaseFlag serve the find command as well.

#include <chrono>
#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "cli/command.h"
#include "cli/output/output_mode.h"
#include "core/query/search_pattern.h"
#include "core/storage/root_record.h"
#include "core/storage/utc_time.h"

namespace Kest::Cli {

class SearchCommand {
 public:
  struct Options {
    std::string Pattern;
    bool FixedStrings = false;
    Core::Query::CaseMode CaseMode = Core::Query::CaseMode::Smart;
    bool Word = false;
    std::vector<std::string> Globs;  // in command-line order
    std::vector<std::string> Roots;  // in command-line order, as typed
    Output::OutputMode Mode = Output::OutputMode::Matches;
    std::optional<int32_t> MaxCount;
    bool Json = false;

    bool operator==(const Options&) const = default;
    std::string ToString() const;
  };

  static Command Create();
  static int Run(const Options& options, std::stop_token token);

  // Report::Fail under the name the query commands call.
  static int Fail(std::string_view message);

  // On standard error: a line for each root still being indexed, then one
  // when the newest update of a ready root is more than an hour before now.
  static void WriteHints(const std::vector<Core::Storage::RootRecord>& roots);
  static void WriteHints(const std::vector<Core::Storage::RootRecord>& roots,
                         Core::Storage::UtcTime now);
  // "75 minutes", "5 hours", "3 days": whole units, truncated.
  static std::string FormatAge(std::chrono::milliseconds age);

  // The case mode of -i/--ignore-case and -s/--case-sensitive on a parsed
  // command: the last one given wins; Smart when neither is. Values after
  // "--" are not options and do not count.
  static Core::Query::CaseMode LastCaseFlag(const CLI::App& command);
};

}  // namespace Kest::Cli

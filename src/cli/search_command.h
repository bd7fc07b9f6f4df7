#pragma once
// kest search <pattern>: the content search. Checks the options, the index,
// the pattern, the globs and the --root values before anything is read or
// written to standard output, so a bad command line costs no search; then
// prints the index-state hints, the results on standard output and the
// counts of files it could not verify on standard error.
//
// Exit codes (ExitCode): Success when some file matched; NoMatch when none
// did; Failure for a failure it reports itself ("kest: " line); Interrupted
// when Ctrl+C stopped it. An I/O error on redirected output (a full disk)
// ends it quietly with Success. Anything else escapes to the command tree.

#include <chrono>
#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "cli/command.h"
#include "cli/output/output_mode.h"
#include "cli/query_setup.h"
#include "cli/report.h"
#include "core/query/search_pattern.h"
#include "core/storage/root_record.h"
#include "core/storage/utc_time.h"

namespace Kest::Cli {

class ReadAttempt;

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

  // The shared steps under the names commands have called them by; new
  // code calls Report and QuerySetup.
  static int Fail(std::string_view message) { return Report::Fail(message); }
  static void WriteHints(const std::vector<Core::Storage::RootRecord>& roots) {
    QuerySetup::WriteHints(roots);
  }
  static void WriteHints(const std::vector<Core::Storage::RootRecord>& roots,
                         Core::Storage::UtcTime now) {
    QuerySetup::WriteHints(roots, now);
  }
  static std::string FormatAge(std::chrono::milliseconds age) { return QuerySetup::FormatAge(age); }
  static Core::Query::CaseMode LastCaseFlag(const CLI::App& command) {
    return QuerySetup::LastCaseFlag(command);
  }

 private:
  // One attempt of Run (cli/read_attempt.h).
  static int Answer(const Options& options, std::stop_token token, ReadAttempt& attempt);
};

}  // namespace Kest::Cli

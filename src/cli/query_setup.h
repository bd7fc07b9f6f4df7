#pragma once
// The steps that search and find share, in the order both take them: read
// the case flags, open the index and list its roots, turn the --root values
// into path keys, compile the globs, write the index-state hints, and guard
// the output phase. A failing step has already reported itself through
// Report::Fail and gives the exit code to return instead of its value.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <variant>
#include <vector>

#include "cli/command.h"
#include "cli/read_attempt.h"
#include "core/query/path_glob_filter.h"
#include "core/query/search_pattern.h"
#include "core/storage/index_reader.h"
#include "core/storage/root_record.h"
#include "core/storage/utc_time.h"

namespace Kest::Cli {

class QuerySetup {
 public:
  QuerySetup() = delete;

  // The step's value, or the exit code of its reported failure.
  template <typename T>
  using Step = std::variant<T, int>;

  struct OpenedIndex {
    Core::Storage::IndexReader Reader;
    std::vector<Core::Storage::RootRecord> Roots;
  };

  // The case mode of -i/--ignore-case and -s/--case-sensitive on a parsed
  // command: the last one given wins; Smart when neither is. Values after
  // "--" are not options and do not count.
  static Core::Query::CaseMode LastCaseFlag(const CLI::App& command);

  // The index read-only and its roots ordered by key, opened by the attempt,
  // which may show lines from then on. Fails for an index of a newer schema
  // version and when there is no index or no root; other failures of the
  // open escape.
  static Step<OpenedIndex> OpenIndex(ReadAttempt& attempt);

  // What narrows the query: the compiled globs (null for none) and the
  // --root values as keys.
  struct Scope {
    std::shared_ptr<const Core::Query::PathGlobFilter> Globs;
    std::vector<std::string> RootKeys;
  };
  // Globs, then RootKeys; the first failure is the step's.
  static Step<Scope> MakeScope(const std::vector<std::string>& globs,
                               const std::vector<std::string>& root_values,
                               const std::vector<Core::Storage::RootRecord>& roots);

  // The key of each value, in order (duplicates kept). Fails at the first
  // value that lies in no registered root, showing it as typed.
  static Step<std::vector<std::string>> RootKeys(
      const std::vector<std::string>& values, const std::vector<Core::Storage::RootRecord>& roots);

  // Null for no globs. Fails for an empty glob or a bracket class the
  // regular-expression engine rejects.
  static Step<std::shared_ptr<const Core::Query::PathGlobFilter>> Globs(
      const std::vector<std::string>& globs);

  // The pattern without its "*" and "?", to suggest after the pattern
  // failed; none when it has neither or when the suggestion, compiled with
  // the same settings, would fail too ("(?:a{2,1})" must not become
  // "(:a{2,1})").
  static std::optional<std::string> WildcardSuggestion(const std::string& pattern,
                                                       bool fixed_strings,
                                                       Core::Query::CaseMode case_mode,
                                                       bool whole_word);

  // On standard error: a hint for each root still being indexed, then one
  // when the newest update of a ready root is more than an hour before now.
  static void WriteHints(const std::vector<Core::Storage::RootRecord>& roots);
  static void WriteHints(const std::vector<Core::Storage::RootRecord>& roots,
                         Core::Storage::UtcTime now);
  // "75 minutes", "5 hours", "3 days": whole units, truncated.
  static std::string FormatAge(std::chrono::milliseconds age);

  // Runs the part that writes results. An I/O error while output is
  // redirected ends it quietly with success: the reader is gone or the disk
  // is full, and nothing more can be said there. Cancellation by the token
  // gives ExitCode::Interrupted. Everything else escapes.
  static int GuardOutput(bool is_pipe, const std::stop_token& token,
                         const std::function<int()>& body);
};

}  // namespace Kest::Cli

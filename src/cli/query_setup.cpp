/*
 * Carries out the setup steps shared by search and find. Each returns its value, or the exit code
 * after Report::Fail has written the message, inside a Step variant, so callers can return at the
 * first int. OpenIndex reads the roots through the attempt, and MakeScope compiles the globs
 * before checking the root values. WriteHints reports the index state, and GuardOutput turns
 * output failures and cancellation into exit codes. LastCaseFlag and FormatAge only compute from
 * their arguments.
 */
#include "cli/query_setup.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "base/errors.h"
#include "cli/no_roots.h"
#include "cli/report.h"
#include "core/storage/index_location.h"
#include "core/storage/path_key.h"
#include "core/text/pcre2_regex.h"
#include "windows/cancel_signals.h"

namespace Kest::Cli {

using Core::Query::CaseMode;
using Core::Storage::PathKey;
using Core::Storage::RootRecord;

namespace {

// A whole number of units, truncated toward zero and capped at int32.
int64_t WholeUnits(double value) {
  // Truncating before the cap makes 3.9 days give 3, and the cap keeps a huge age at 2147483647
  // before the cast.
  return static_cast<int64_t>(std::min(std::trunc(value), 2147483647.0));
}

}  // namespace

QuerySetup::Step<QuerySetup::OpenedIndex> QuerySetup::OpenIndex(ReadAttempt& attempt) {
  std::optional<Core::Storage::IndexReader> reader;
  try {
    reader = attempt.Open(Core::Storage::IndexLocation::DefaultPath());
  } catch (const Core::InvalidOperationError& error) {
    // Only InvalidOperationError from the open becomes a reported failure; any other exception
    // escapes to the caller.
    return Report::Fail(error.what());
  }
  std::vector<RootRecord> roots;
  // An empty reader leaves roots empty, so a missing index fails below in the same way as an index
  // without roots.
  if (reader) roots = reader->ListRoots();
  // Called after the roots are read and before the no-roots failure is reported, marking when the
  // attempt may show lines.
  attempt.Showing();
  if (roots.empty()) return Report::Fail(kNoRootsFailure);
  // reader holds a value here, since an empty one would have left roots empty and returned above.
  return OpenedIndex{std::move(*reader), std::move(roots)};
}

QuerySetup::Step<QuerySetup::Scope> QuerySetup::MakeScope(
    const std::vector<std::string>& globs, const std::vector<std::string>& root_values,
    const std::vector<RootRecord>& roots) {
  auto filter = Globs(globs);
  // Globs come first, so a bad glob is the failure reported even when a --root value is also
  // wrong.
  if (const int* failed = std::get_if<int>(&filter)) return *failed;
  auto keys = RootKeys(root_values, roots);
  if (const int* failed = std::get_if<int>(&keys)) return *failed;
  return Scope{std::get<0>(std::move(filter)), std::get<0>(std::move(keys))};
}

QuerySetup::Step<std::vector<std::string>> QuerySetup::RootKeys(
    const std::vector<std::string>& values, const std::vector<RootRecord>& roots) {
  std::vector<std::string> keys;
  for (const std::string& value : values) {
    // An empty value (an unset shell variable) names no folder at all.
    std::string key = value.empty() ? std::string() : PathKey::Of(value);
    bool inside = false;
    for (const RootRecord& root : roots) {
      // Every root is checked, and lying in any one of them is enough.
      inside = inside || (!key.empty() && PathKey::IsSameOrUnder(key, root.PathKey));
    }
    if (!inside) {
      return Report::Fail("--root " + value + ": not inside a registered root (see: kest roots)");
    }
    keys.push_back(std::move(key));
  }
  return keys;
}

QuerySetup::Step<std::shared_ptr<const Core::Query::PathGlobFilter>> QuerySetup::Globs(
    const std::vector<std::string>& globs) {
  std::shared_ptr<const Core::Query::PathGlobFilter> filter;
  try {
    // Create giving no filter leaves the pointer null, which callers read as no globs.
    if (auto made = Core::Query::PathGlobFilter::Create(globs)) {
      filter = std::make_shared<const Core::Query::PathGlobFilter>(std::move(*made));
    }
  } catch (const std::invalid_argument& error) {
    return Report::Fail(error.what());
  } catch (const Core::Text::RegexParseError& error) {
    return Report::Fail(error.what());
  }
  return filter;
}

int QuerySetup::GuardOutput(bool is_pipe, const std::stop_token& token,
                            const std::function<int()>& body) {
  try {
    return body();
  } catch (const Core::IoError&) {
    // Only a redirected output turns an I/O error into success; on a console the error escapes.
    if (!is_pipe) throw;
    return ExitCode::Success;
  } catch (const Core::OperationCanceledError&) {
    // The output may stop on Ctrl+C a moment before the token follows.
    if (!token.stop_requested() && !Windows::CancelSignals::Received()) throw;
    return ExitCode::Interrupted;
  }
}

std::optional<std::string> QuerySetup::WildcardSuggestion(const std::string& pattern,
                                                          bool fixed_strings,
                                                          Core::Query::CaseMode case_mode,
                                                          bool whole_word) {
  // No wildcard in the pattern means there is nothing to suggest.
  std::optional<std::string> text = Core::Query::SearchPattern::WildcardText(pattern);
  if (!text) return std::nullopt;
  try {
    // The compiled pattern is thrown away. Only invalid_argument counts as a failed suggestion,
    // and anything else thrown escapes.
    Core::Query::SearchPattern::Create(*text, fixed_strings, case_mode, whole_word);
  } catch (const std::invalid_argument&) {
    return std::nullopt;
  }
  return text;
}

void QuerySetup::WriteHints(const std::vector<RootRecord>& roots) {
  // The current time is cast to milliseconds, the precision the stored times use.
  WriteHints(roots, std::chrono::time_point_cast<std::chrono::milliseconds>(
                        std::chrono::system_clock::now()));
}

void QuerySetup::WriteHints(const std::vector<RootRecord>& roots, Core::Storage::UtcTime now) {
  std::optional<Core::Storage::UtcTime> latest;
  for (const RootRecord& root : roots) {
    // A partly indexed root gets its own hint and plays no part in the age.
    if (!root.IsReady) {
      Report::Hint(root.Path + " is only partly indexed; run `kest add \"" + root.Path +
                   "\"` to finish");
      continue;
    }
    // A root that was never updated counts from the time it was added.
    Core::Storage::UtcTime updated = root.UpdatedAt.value_or(root.AddedAt);
    if (!latest || updated > *latest) latest = updated;
  }
  // Without a ready root there is no age to report.
  if (!latest) return;
  // A time in the future gives a negative age and no hint.
  // Milliseconds, as stored: nanoseconds would overflow past 292 years.
  std::chrono::milliseconds age = now - *latest;
  // The age must be strictly more than an hour: exactly 60 minutes gives no hint.
  if (age > std::chrono::hours(1)) {
    Report::Hint("the index was last updated " + FormatAge(age) +
                 " ago; run `kest update` to include recent changes");
  }
}

std::string QuerySetup::FormatAge(std::chrono::milliseconds age) {
  double seconds = std::chrono::duration<double>(age).count();
  double days = seconds / 86400;
  // 47 hours is about 1.96 days, so it falls through to "47 hours"; exactly 48 hours gives "2
  // days".
  if (days >= 2) return std::to_string(WholeUnits(days)) + " days";
  double hours = seconds / 3600;
  if (hours >= 2) return std::to_string(WholeUnits(hours)) + " hours";
  // Anything under two hours is shown in minutes: 119.9 minutes gives "119 minutes".
  return std::to_string(WholeUnits(seconds / 60)) + " minutes";
}

CaseMode QuerySetup::LastCaseFlag(const CLI::App& command) {
  const CLI::Option* ignore = command.get_option("--ignore-case");
  const CLI::Option* sensitive = command.get_option("--case-sensitive");
  CaseMode mode = CaseMode::Smart;
  // parse_order lists the options in the order they were given, so the last of the two flags
  // decides; "-i -s -i" gives Insensitive.
  for (const CLI::Option* option : command.parse_order()) {
    if (option == ignore) mode = CaseMode::Insensitive;
    if (option == sensitive) mode = CaseMode::Sensitive;
  }
  return mode;
}

}  // namespace Kest::Cli

/*
 * Implements kest find. Create binds the command line to a shared Parsed record, and its action
 * turns that record into Options and calls Run. Run hands Answer to ReadAttempt. Answer opens the
 * index, compiles the pattern, resolves the scope and writes hints, all before standard output is
 * opened. It then streams each NameMatch from NameSearch through Write, which prints a JSON line,
 * a plain path, or a path with its matched span coloured.
 */
#include "cli/find_command.h"

#include <CLI/CLI.hpp>

#include <memory>
#include <stdexcept>

#include "cli/options_text.h"
#include "cli/output/colors.h"
#include "cli/output/json_records.h"
#include "cli/output/kest_json_context.h"
#include "cli/output/stdout.h"
#include "cli/query_setup.h"
#include "cli/read_attempt.h"
#include "cli/report.h"
#include "core/storage/record_text.h"
#include "core/text/utf8.h"

namespace Kest::Cli {

using Core::Query::SearchPattern;
using Core::Storage::RootRecord;

namespace {

constexpr const char* kOlderIndex =
    "the index was built by an older Kest, which recorded only files with searchable text. Run "
    "`kest update` once to upgrade it, then try again";

// Storage the parser writes into; the action reads it only after the whole command line has
// parsed.
struct Parsed {
  std::string Pattern;
  bool FixedStrings = false;
  bool FullPath = false;
  std::string Type;
  std::vector<std::string> Globs;
  std::vector<std::string> Roots;
  bool Json = false;
};

// Runs only after the pattern failed to compile. No suggestion means no hint; an empty suggestion
// points to listing everything; any other suggestion is offered next to the -g form of the same
// pattern.
void WriteWildcardHint(const FindCommand::Options& options) {
  const std::string& pattern = *options.Pattern;
  std::optional<std::string> wildcard = QuerySetup::WildcardSuggestion(
      pattern, options.FixedStrings, options.CaseMode, /*whole_word=*/false);
  if (!wildcard) return;
  if (wildcard->empty()) {
    Report::Hint("patterns are regular expressions; `kest find` with no pattern lists everything");
    return;
  }
  Report::Hint("patterns are regular expressions; for wildcards use -g \"" + pattern +
               "\", or try \"" + *wildcard + "\"");
}

}  // namespace

std::string FindCommand::Options::ToString() const {
  return Core::Storage::RecordText("Options")
      .Field("Pattern", Pattern)
      .Field("FixedStrings", FixedStrings)
      .Field("CaseMode", CaseModeText(CaseMode))
      .Field("FullPath", FullPath)
      .Field("Files", Files)
      .Field("Directories", Directories)
      .Field("Globs", ListText(Globs))
      .Field("Roots", ListText(Roots))
      .Field("Json", Json)
      .Done();
}

Command FindCommand::Create() {
  auto app = std::make_shared<CLI::App>(
      "Find files and folders by name across all roots, including files whose content isn't "
      "searchable (PDFs, images...).",
      "find");
  // Shared between the option bindings and the action, so the parsed values outlive Create.
  auto v = std::make_shared<Parsed>();
  app->add_option("pattern", v->Pattern,
                  "Regular expression (or literal text with -F) matched against each file and "
                  "folder name; omit to list everything");
  app->add_flag("-F,--fixed-strings", v->FixedStrings, "Treat the pattern as literal text");
  app->add_flag("-i,--ignore-case")->description("Case-insensitive");
  app->add_flag("-s,--case-sensitive")->description("Case-sensitive (default: smart case)");
  app->add_flag("-p,--full-path", v->FullPath,
                "Match the pattern against the whole path, not just the name");
  app->add_option("-t,--type", v->Type, "Only files (f) or only folders (d)")
      ->check(CLI::IsMember({"f", "file", "d", "dir", "directory"}));
  // One value per occurrence, so "-g x pattern" leaves the pattern alone.
  app->add_option("-g,--glob", v->Globs,
                  "Include paths matching a glob; prefix with ! to exclude (repeatable)")
      ->allow_extra_args(false);
  app->add_option("--root", v->Roots,
                  "Only look in this registered root or a folder inside one (repeatable)")
      ->allow_extra_args(false);
  app->add_flag("--json", v->Json, "Emit JSON Lines instead of text");

  CLI::App* command = app.get();
  return {app, CancellableAction([command, v](std::stop_token token) {
            const std::string& type = v->Type;
            // The positional's count tells "no pattern" apart from a pattern given as empty text.
            // An empty --type keeps both Files and Directories true; "f" clears Directories; "dir"
            // clears Files.
            Options options{
                .Pattern = command->get_option("pattern")->count() > 0
                               ? std::optional<std::string>(v->Pattern)
                               : std::nullopt,
                .FixedStrings = v->FixedStrings,
                .CaseMode = QuerySetup::LastCaseFlag(*command),
                .FullPath = v->FullPath,
                .Files = type.empty() || type == "f" || type == "file",
                .Directories = type.empty() || type == "d" || type == "dir" || type == "directory",
                .Globs = v->Globs,
                .Roots = v->Roots,
                .Json = v->Json,
            };
            return Run(options, std::move(token));
          })};
}

int FindCommand::Run(const Options& options, std::stop_token token) {
  return ReadAttempt::Run(
      [&](ReadAttempt& attempt) { return Answer(options, token, attempt); });
}

int FindCommand::Answer(const Options& options, std::stop_token token, ReadAttempt& attempt) {
  QuerySetup::Step<QuerySetup::OpenedIndex> opened = QuerySetup::OpenIndex(attempt);
  if (const int* failed = std::get_if<int>(&opened)) return *failed;
  Core::Storage::IndexReader& reader = std::get<QuerySetup::OpenedIndex>(opened).Reader;
  const std::vector<RootRecord>& roots = std::get<QuerySetup::OpenedIndex>(opened).Roots;
  // Versions below 2 are refused before any pattern or scope work is done.
  if (reader.SchemaVersion() < 2) return Report::Fail(kOlderIndex);

  std::shared_ptr<const SearchPattern> pattern;
  // An empty pattern is treated like no pattern: it stays null and no SearchPattern is built.
  if (options.Pattern && !options.Pattern->empty()) {
    try {
      pattern = std::make_shared<const SearchPattern>(SearchPattern::Create(
          *options.Pattern, options.FixedStrings, options.CaseMode, /*whole_word=*/false));
    } catch (const std::invalid_argument& error) {
      // The failure line is written first, so the wildcard hint follows it; the failure's own exit
      // code is kept.
      int code = Report::Fail(error.what());
      WriteWildcardHint(options);
      return code;
    }
  }

  // Scope building either reports its own failure as an exit code or yields root keys and globs;
  // the keys are moved into the request below.
  auto scope_step = QuerySetup::MakeScope(options.Globs, options.Roots, roots);
  if (const int* failed = std::get_if<int>(&scope_step)) return *failed;
  QuerySetup::Scope& scope = std::get<QuerySetup::Scope>(scope_step);

  // All hints go to standard error before standard output is opened, so none follow results.
  QuerySetup::WriteHints(roots);
  for (const RootRecord& root : roots) {
    if (root.NamesPending) {
      Report::Hint("under " + root.Path +
                   ", only files with searchable text are listed until `kest update` runs once");
    }
  }

  Output::Stdout out = Output::Stdout::Open(Output::Stdout::WhenReaderGone::Fail);
  Core::Query::NameSearchRequest request{
      .Pattern = pattern,
      .RootKeys = std::move(scope.RootKeys),
      .Globs = scope.Globs,
      .FullPath = options.FullPath,
      .Files = options.Files,
      .Directories = options.Directories,
  };
  // Flushing inside the guarded call keeps buffered lines under the same guard as the search. The
  // hit count returned by NameSearch decides between Success and NoMatch, e.g. 0 hits gives
  // NoMatch.
  int code = QuerySetup::GuardOutput(out.IsPipe(), token, [&] {
    int32_t hits = Core::Query::NameSearch(reader).Run(
        request,
        [&](const Core::Query::NameMatch& match) {
          Write(out.Writer(), out.Color(), match, options.Json);
        },
        token);
    out.Writer().Flush();
    return hits > 0 ? ExitCode::Success : ExitCode::NoMatch;
  });
  // Disposed after the guard returns, whatever code it produced.
  out.Dispose();
  return code;
}

void FindCommand::Write(Output::TextWriter& writer, bool color, const Core::Query::NameMatch& match,
                        bool json) {
  // JSON output ignores colour; the type is "dir" or "file".
  if (json) {
    std::string line = Output::KestJsonContext::Serialize(
        Output::JsonName{.Path = match.Path, .Type = match.IsDirectory ? "dir" : "file"});
    line += '\n';
    writer.Write(line);
    return;
  }
  if (!color) {
    writer.WriteName(match.Path);
    writer.Write("\n");
    return;
  }
  // Start and Length count UTF-16 units; the path is UTF-8.
  std::string_view path = match.Path;
  // Offsets are converted in two steps, the second from the start of the match. For "é/ab" with
  // Start 2 and Length 2, é takes 2 bytes, so start is 3 and end is 3 + 2 = 5.
  size_t start = Core::Text::Utf8OffsetOfUtf16(path, static_cast<size_t>(match.Start));
  size_t end =
      start + Core::Text::Utf8OffsetOfUtf16(path.substr(start), static_cast<size_t>(match.Length));
  // The path splits into before, match and after; empty parts are skipped, e.g. a match at offset
  // 0 leaves no leading part.
  for (auto [part, sequence] : {std::pair{path.substr(0, start), Output::Colors::Path},
                                std::pair{path.substr(start, end - start), Output::Colors::Match},
                                std::pair{path.substr(end), Output::Colors::Path}}) {
    if (!part.empty()) Output::Colors::WriteColored(writer, true, part, sequence, /*name=*/true);
  }
  writer.Write("\n");
}

}  // namespace Kest::Cli

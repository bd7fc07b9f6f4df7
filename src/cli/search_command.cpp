/*
 * Builds and runs the "search" command. Create binds CLI11 options into a shared Parsed record.
 * Its cancellable action turns that record into Options, rejects more than one output-mode flag,
 * and calls Run. Run hands Answer to ReadAttempt::Run. Answer checks --max-count, opens the index,
 * compiles the pattern, resolves the scope and writes the index hints, all before standard output
 * is opened. It then streams each FileResult through a ResultWriter inside GuardOutput, and the
 * SearchSummary picks the exit code and any closing lines on standard error.
 */
#include "cli/search_command.h"

#include <CLI/CLI.hpp>

#include <memory>
#include <stdexcept>

#include "base/errors.h"
#include "cli/decimal_number.h"
#include "cli/options_text.h"
#include "cli/output/format.h"
#include "cli/output/result_writer.h"
#include "cli/output/stdout.h"
#include "cli/query_setup.h"
#include "cli/read_attempt.h"
#include "cli/report.h"
#include "core/query/search_engine.h"
#include "core/query/search_request.h"
#include "core/storage/record_text.h"

namespace Kest::Cli {

using Core::Query::SearchPattern;
using Core::Storage::RootRecord;
using Output::Format;
using Output::OutputMode;

namespace {

// Reported when more than one of the three output-mode flags is set; the action checks this before
// anything else.
constexpr const char* kCombined = "-l, -c and --count-matches can't be combined; pick one";

// What the parser fills in; the action turns it into Options.
struct Parsed {
  std::string Pattern;
  bool FixedStrings = false;
  bool Word = false;
  std::vector<std::string> Globs;
  std::vector<std::string> Roots;
  bool FilesWithMatches = false;
  bool CountLines = false;
  bool CountMatches = false;
  // Zero here does not mean "not given": the action asks the option's count() whether -m appeared,
  // so "-m 0" still reaches the check in Answer.
  int32_t MaxCount = 0;
  bool Json = false;
};

// Used only by ToString; a value outside the four enumerators falls out of the switch and prints
// as "?".
const char* OutputModeName(OutputMode mode) {
  switch (mode) {
    case OutputMode::Matches: return "Matches";
    case OutputMode::FilesWithMatches: return "FilesWithMatches";
    case OutputMode::CountLines: return "CountLines";
    case OutputMode::CountMatches: return "CountMatches";
  }
  return "?";
}

// Runs after the results are flushed, so these lines follow the output. Each line appears only
// when its count is nonzero, and the full-scan hint also needs the scan to have taken more than
// one second.
void WriteClosingLines(const Core::Query::SearchSummary& summary) {
  using namespace std::chrono_literals;
  if (summary.FullScan && summary.Elapsed > 1s) {
    // 3: the shortest literal the trigram index can use.
    Report::Hint("the pattern has no literal of 3+ characters, so all " +
                 Format::Count(summary.Candidates) + " files were read (" +
                 Format::Duration(summary.Elapsed) + ")");
  }
  if (summary.Unreadable > 0) {
    Report::Problem(Format::Count(summary.Unreadable) + " files could not be read");
  }
  if (summary.TimedOut > 0) {
    Report::Problem(Format::Count(summary.TimedOut) +
                    " files skipped: the pattern needs the backtracking regex engine and took "
                    "too long");
  }
  if (summary.EngineFailed > 0) {
    Report::Problem(Format::Count(summary.EngineFailed) +
                    " files skipped: the backtracking regex engine failed on them (" +
                    summary.EngineFailure + ")");
  }
}

}  // namespace

// A set MaxCount is widened to optional<int64_t>, and an absent one stays nullopt; the lists go
// through ListText and the case mode through CaseModeText.
std::string SearchCommand::Options::ToString() const {
  return Core::Storage::RecordText("Options")
      .Field("Pattern", Pattern)
      .Field("FixedStrings", FixedStrings)
      .Field("CaseMode", CaseModeText(CaseMode))
      .Field("Word", Word)
      .Field("Globs", ListText(Globs))
      .Field("Roots", ListText(Roots))
      .Field("Mode", std::string(OutputModeName(Mode)))
      .Field("MaxCount", MaxCount ? std::optional<int64_t>(*MaxCount) : std::nullopt)
      .Field("Json", Json)
      .Done();
}

// The Parsed record lives in a shared_ptr captured by the action, so the parsed values outlive
// this function. -i and -s bind no variable; LastCaseFlag reads from the command which of them
// came last.
Command SearchCommand::Create() {
  auto app = std::make_shared<CLI::App>("Search all registered roots.", "search");
  auto v = std::make_shared<Parsed>();
  app->add_option("pattern", v->Pattern, "Regular expression (or literal text with -F)")
      ->required();
  app->add_flag("-F,--fixed-strings", v->FixedStrings, "Treat the pattern as literal text");
  app->add_flag("-i,--ignore-case")->description("Case-insensitive");
  app->add_flag("-s,--case-sensitive")->description("Case-sensitive (default: smart case)");
  app->add_flag("-w,--word-regexp", v->Word, "Match whole words only");
  // One value per occurrence, so "-g x pattern" leaves the pattern alone.
  app->add_option("-g,--glob", v->Globs,
                  "Include files matching a glob; prefix with ! to exclude (repeatable)")
      ->allow_extra_args(false);
  app->add_option("--root", v->Roots,
                  "Only search this registered root or a folder inside one (repeatable)")
      ->allow_extra_args(false);
  app->add_flag("-l,--files-with-matches", v->FilesWithMatches,
                "Print only the paths of matching files");
  app->add_flag("-c,--count", v->CountLines,
                "Print path:count of matching lines for each matching file");
  app->add_flag("--count-matches", v->CountMatches,
                "Print path:count of matches for each matching file");
  // The pointer is kept so the action can test count(): v->MaxCount reads 0 both when -m is absent
  // and for "-m 0".
  CLI::Option* max_count =
      app->add_option("-m,--max-count", v->MaxCount, "Stop after this many matches per file")
          ->transform(DecimalNumber());
  app->add_flag("--json", v->Json, "Emit JSON Lines instead of text");

  // The returned Command holds app, which keeps the command this pointer refers to alive for the
  // action.
  CLI::App* command = app.get();
  return {
      app, CancellableAction([command, v, max_count](std::stop_token token) {
        // Modes are gathered in a fixed order (-l, -c, --count-matches). With none, Mode is
        // Matches; with exactly one, it is that mode; more than one fails below.
        std::vector<OutputMode> modes;
        if (v->FilesWithMatches) modes.push_back(OutputMode::FilesWithMatches);
        if (v->CountLines) modes.push_back(OutputMode::CountLines);
        if (v->CountMatches) modes.push_back(OutputMode::CountMatches);
        Options options{
            .Pattern = v->Pattern,
            .FixedStrings = v->FixedStrings,
            .CaseMode = QuerySetup::LastCaseFlag(*command),
            .Word = v->Word,
            .Globs = v->Globs,
            .Roots = v->Roots,
            .Mode = modes.empty() ? OutputMode::Matches : modes.front(),
            .MaxCount = max_count->count() > 0 ? std::optional<int32_t>(v->MaxCount) : std::nullopt,
            .Json = v->Json,
        };
        // Before every other check: even "-l -c -m 0" is this failure.
        if (modes.size() > 1) return Fail(kCombined);
        return Run(options, std::move(token));
      })};
}

// The lambda captures options and token by reference, which holds because ReadAttempt::Run calls
// it within this call.
int SearchCommand::Run(const Options& options, std::stop_token token) {
  return ReadAttempt::Run(
      [&](ReadAttempt& attempt) { return Answer(options, token, attempt); });
}

int SearchCommand::Answer(const Options& options, std::stop_token token, ReadAttempt& attempt) {
  // Checked in Answer rather than in the action, so Options passed straight to Run are checked
  // too; "-m 0" and negative values fail before the index is opened.
  if (options.MaxCount && *options.MaxCount < 1) return Fail("--max-count must be at least 1");

  // A Step holds either the opened index or an exit code for a failure that has already been
  // reported.
  QuerySetup::Step<QuerySetup::OpenedIndex> opened = QuerySetup::OpenIndex(attempt);
  if (const int* failed = std::get_if<int>(&opened)) return *failed;
  Core::Storage::IndexReader& reader = std::get<QuerySetup::OpenedIndex>(opened).Reader;
  const std::vector<RootRecord>& roots = std::get<QuerySetup::OpenedIndex>(opened).Roots;

  // SearchPattern::Create signals a bad pattern with invalid_argument. The failure is reported
  // first; then, if QuerySetup offers a non-empty wildcard form, a hint follows. The exit code
  // from Fail is what Answer returns.
  std::shared_ptr<const SearchPattern> pattern;
  try {
    pattern = std::make_shared<const SearchPattern>(SearchPattern::Create(
        options.Pattern, options.FixedStrings, options.CaseMode, options.Word));
  } catch (const std::invalid_argument& error) {
    int code = Fail(error.what());
    std::optional<std::string> wildcard = QuerySetup::WildcardSuggestion(
        options.Pattern, options.FixedStrings, options.CaseMode, options.Word);
    if (wildcard && !wildcard->empty()) {
      Report::Hint("patterns are regular expressions; a plain word matches anywhere, so try \"" +
                   *wildcard + "\" (or -F for literal text)");
    }
    return code;
  }

  // Resolves the globs and --root values against the registered roots; a failure comes back as an
  // exit code, before any output.
  auto scope_step = QuerySetup::MakeScope(options.Globs, options.Roots, roots);
  if (const int* failed = std::get_if<int>(&scope_step)) return *failed;
  QuerySetup::Scope& scope = std::get<QuerySetup::Scope>(scope_step);

  // Every root counts here, not only those chosen with --root.
  QuerySetup::WriteHints(roots);

  // Opened only once every check has passed, so a bad command line writes nothing to standard
  // output.
  Output::Stdout out = Output::Stdout::Open(Output::Stdout::WhenReaderGone::Fail);
  std::unique_ptr<Output::ResultWriter> writer =
      Output::ResultWriter::Create(out.Writer(), options.Json, options.Mode, out.Color(), token);
  // Flags are derived from Mode. For example, CountLines sets CountsOnly and CountsLines;
  // CountMatches sets CountsOnly only; FilesWithMatches sets FilesWithMatches. RootKeys are moved
  // because scope is not used afterwards.
  Core::Query::SearchRequest request{
      .Pattern = pattern,
      .RootKeys = std::move(scope.RootKeys),
      .Globs = scope.Globs,
      .FilesWithMatches = options.Mode == OutputMode::FilesWithMatches,
      .MaxCountPerFile = options.MaxCount,
      .CountsOnly =
          options.Mode == OutputMode::CountLines || options.Mode == OutputMode::CountMatches,
      .CountsLines = options.Mode == OutputMode::CountLines,
  };
  // The engine calls the first lambda once per FileResult and the second when it wants the writer
  // flushed; GuardOutput's result becomes the exit code.
  int code = QuerySetup::GuardOutput(out.IsPipe(), token, [&] {
    Core::Query::SearchSummary summary = Core::Query::SearchEngine(reader).Run(
        request, [&](const Core::Query::FileResult& result) { writer->Write(result); }, token,
        [&] { writer->Flush(); });
    // A stop that came after the last result still ends the search as stopped.
    if (token.stop_requested()) throw Core::OperationCanceledError();
    // Flushes the results before WriteClosingLines writes to standard error. Success needs at
    // least one matched file; otherwise the result is NoMatch.
    writer->Flush();
    WriteClosingLines(summary);
    return summary.FilesMatched > 0 ? ExitCode::Success : ExitCode::NoMatch;
  });
  out.Dispose();
  return code;
}

}  // namespace Kest::Cli

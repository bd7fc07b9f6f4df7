/*
 * Implements `kest add`: Create declares a parser taking one or more folder paths and wraps
 * RunAsync in a cancellable action. RunAsync opens the writer for the default index and passes
 * each path in turn to one AddOperation. A progress line, fed by the same progress counter, prints
 * the lines Report makes from each outcome. Finish runs once, after the last path. The exit code
 * becomes Failure if any path failed, and Interrupted when a stop request ends the run.
 */
#include "cli/add_command.h"

#include <CLI/CLI.hpp>

#include <memory>
#include <optional>

#include "base/errors.h"
#include "cli/open_writer.h"
#include "cli/output/format.h"
#include "cli/output/progress_line.h"
#include "cli/report.h"
#include "core/indexing/index_progress.h"
#include "core/indexing/indexing_options.h"
#include "core/roots/add_operation.h"
#include "core/storage/index_location.h"
#include "core/storage/index_writer.h"
#include "windows/help_conventions.h"

namespace Kest::Cli {

using Core::Roots::AddOutcome;
using Core::Roots::AddStatus;
using Output::Format;

namespace {

using Windows::HelpConventions;

// Help text for the path argument. It builds three example command lines from the platform's
// sample folder names, the last one a quoted path with a blank in it.
std::string PathHelp() {
  const std::string source = HelpConventions::SourceFolder;
  return "One or more folders to index, separated by spaces.\n"
         "Put quotes around paths that contain spaces. Examples:\n"
         "  kest add " +
         source +
         "\n"
         "  kest add " +
         source + " " + HelpConventions::NotesFolder +
         "\n"
         "  kest add " +
         source + " " + HelpConventions::QuotedFolderWithBlank;
}

std::string Tip() {
  return std::string("Tip: add more folders the same way, or several at once: kest add ") +
         HelpConventions::SourceFolder + " " + HelpConventions::NotesFolder;
}

std::string Interrupted(const std::string& path) {
  return "Interrupted. Work so far is saved; run `kest add \"" + path + "\"` again to finish.";
}

// Called only for Indexed outcomes, whose Result is set. Zero counts are left out, the word is
// "Finished" instead of "Added" for a resumed outcome, and a missing Root prints as empty.
std::string Summary(const AddOutcome& outcome) {
  const auto& r = *outcome.Result;
  std::string parts =
      Format::Count(r.Indexed, "file") + " (" + Format::Bytes(r.Bytes) + ") indexed";
  if (r.Unchanged > 0) parts += ", " + Format::Count(r.Unchanged) + " unchanged";
  if (r.Skipped > 0) parts += ", " + Format::Count(r.Skipped) + " by name only";
  if (r.Removed > 0) parts += ", " + Format::Count(r.Removed) + " removed";
  return std::string(outcome.Resumed ? "Finished" : "Added") + " " + outcome.Root.value_or("") +
         ": " + parts + " in " + Format::Duration(r.Elapsed);
}

}  // namespace

Command AddCommand::Create() {
  auto app =
      std::make_shared<CLI::App>("Register one or more folders as roots and index them.", "add");
  // The vector is shared, so it outlives Create: the parser fills it, and the action reads it
  // later when the command runs.
  auto paths = std::make_shared<std::vector<std::string>>();
  // Required, taking 1 to 100000 values, so at least one path always reaches RunAsync.
  app->add_option("path", *paths, PathHelp())->required()->expected(1, 100000);
  return {app, CancellableAction(
                   [paths](std::stop_token token) { return RunAsync(*paths, std::move(token)); })};
}

// AlreadyCovered and Failed each return a single line. Indexed falls through to the summary line,
// then adds the merged roots, the inaccessible and too-deep directory counts and the journal note,
// each only when it applies.
std::vector<std::string> AddCommand::Report(const AddOutcome& outcome) {
  std::string message = outcome.Message.value_or("");
  switch (outcome.Status) {
    case AddStatus::AlreadyCovered: return {outcome.Path + ": " + message + "; nothing to do"};
    case AddStatus::Failed: return {"kest: " + outcome.Path + ": " + message};
    case AddStatus::Indexed: break;
  }
  std::vector<std::string> lines = {Summary(outcome)};
  if (outcome.MergedRoots && !outcome.MergedRoots->empty()) {
    std::string merged = "  Merged roots now inside it: ";
    for (size_t i = 0; i < outcome.MergedRoots->size(); ++i) {
      merged += (i ? ", " : "") + (*outcome.MergedRoots)[i];
    }
    lines.push_back(std::move(merged));
  }
  if (outcome.Result->InaccessibleDirectories > 0) {
    lines.push_back("  " + Format::Count(outcome.Result->InaccessibleDirectories) +
                    Core::Indexing::RootIndexResult::kInaccessibleText);
  }
  if (outcome.Result->TooDeepDirectories > 0) {
    lines.push_back("  " + Format::Count(outcome.Result->TooDeepDirectories) +
                    Core::Indexing::RootIndexResult::kTooDeepText);
  }
  if (!outcome.HasJournal) {
    lines.push_back(
        "  Note: this volume has no USN Journal, so `kest update` will rescan this root instead "
        "of reading changes.");
  }
  return lines;
}

int AddCommand::RunAsync(const std::vector<std::string>& paths, std::stop_token token) {
  std::optional<Core::Storage::IndexWriter> writer =
      OpenWriter(Core::Storage::IndexLocation::DefaultPath());
  // OpenWriter gave no writer, so the command fails before any path is touched.
  if (!writer) return ExitCode::Failure;
  writer->StopWhen(token);

  Core::Indexing::IndexProgress progress;
  Core::Roots::AddOperation operation(*writer, Core::Indexing::IndexingOptions::Default(),
                                      progress);
  // Declared after the writer, so it goes first on every way out: its
  // timer stops and the line is cleared before the writer rolls back and
  // releases the lock.
  Output::ProgressLine line(progress);
  int exit_code = ExitCode::Success;
  // Holds the path being added, so the interruption message names the one left unfinished.
  std::string current;
  std::optional<AddStatus> last_status;
  try {
    for (const auto& path : paths) {
      current = path;
      AddOutcome outcome = operation.Add(path, token);
      line.Print(Report(outcome));
      last_status = outcome.Status;
      if (outcome.Status == AddStatus::Failed) exit_code = ExitCode::Failure;
    }
    // Runs only after every path is done; a cancellation skips it.
    operation.Finish();
  } catch (const Core::OperationCanceledError&) {
    // A cancel error with no stop requested on the token is rethrown and not reported as an
    // interruption.
    if (!token.stop_requested()) throw;
    line.Print({Interrupted(current)});
    return ExitCode::Interrupted;
  }
  // The tip appears only when a single path was given, it was indexed, and the index now holds
  // exactly one root.
  if (paths.size() == 1 && last_status == AddStatus::Indexed && writer->ListRoots().size() == 1) {
    line.Print({Tip()});
  }
  return exit_code;
}

}  // namespace Kest::Cli

/*
 * Builds the remove command and runs it. It opens the index writer, removes each given path in
 * order through RemoveOperation, and reports one line per path on standard error. It then compacts
 * the database when the operation asks for it. A stop request is checked only between paths, and
 * compaction is skipped once a stop has been requested. The exit code becomes Failure when any
 * path was not removed, but the remaining paths are still tried.
 */
#include "cli/remove_command.h"

#include <CLI/CLI.hpp>

#include <memory>
#include <optional>

#include "cli/open_writer.h"
#include "cli/output/format.h"
#include "cli/report.h"
#include "core/roots/remove_operation.h"
#include "core/storage/index_location.h"
#include "core/storage/index_writer.h"
#include "windows/file_system.h"
#include "windows/help_conventions.h"

namespace Kest::Cli {

using Core::Roots::RemoveOutcome;
using Core::Roots::RemoveStatus;
using Output::Format;

namespace {

using Windows::HelpConventions;

std::string PathHelp() {
  return std::string(
             "One or more registered roots, as listed by kest roots, separated by spaces.\n"
             "The folders don't need to exist any more. Examples:\n"
             "  kest remove ") +
         HelpConventions::NotesFolder + "\n  kest remove " + HelpConventions::SourceFolder + " " +
         HelpConventions::QuotedFolderWithBlank;
}

constexpr const char* kInterrupted = "Interrupted. Roots listed before this point were removed.\n";

}  // namespace

Command RemoveCommand::Create() {
  auto app = std::make_shared<CLI::App>(
      "Unregister one or more roots and delete them from the index. Files on disk aren't "
      "touched.",
      "remove");
  // The vector is shared with the action, so the parsed paths outlive Create.
  auto paths = std::make_shared<std::vector<std::string>>();
  app->add_option("path", *paths, PathHelp())->required()->expected(1, 100000);
  return {app, CancellableAction(
                   [paths](std::stop_token token) { return Run(*paths, std::move(token)); })};
}

std::string RemoveCommand::RemovedLine(const RemoveOutcome& outcome) {
  // For example, a root with 3 removed files gives "Removed <root> (3 files)", with the count
  // worded by Format::Count.
  return "Removed " + outcome.Root + " (" + Format::Count(outcome.FilesRemoved, "file") + ")";
}

std::string RemoveCommand::CompactedLine(int64_t size_before, int64_t size_after,
                                         std::chrono::nanoseconds elapsed) {
  // Starts with \r because it follows the "Compacting the index..." text, which Text left without
  // a line end.
  return "\rCompacted the index from " + Format::Bytes(size_before) + " to " +
         Format::Bytes(size_after) + " in " + Format::Duration(elapsed) + "\n";
}

int RemoveCommand::Run(const std::vector<std::string>& paths, std::stop_token token) {
  const std::string database = Core::Storage::IndexLocation::DefaultPath();
  std::optional<Core::Storage::IndexWriter> writer = OpenWriter(database);
  if (!writer) return ExitCode::Failure;
  // The writer's destructor disposes of it on every way out, rolling back
  // a removal that a failure interrupted.

  Core::Roots::RemoveOperation operation(*writer);
  int exit_code = ExitCode::Success;
  for (const auto& path : paths) {
    // Checked only before a path starts, so a removal that has begun runs to its end and is
    // reported.
    if (token.stop_requested()) {
      Report::Text(kInterrupted);
      return ExitCode::Interrupted;
    }
    RemoveOutcome outcome = operation.Remove(path);
    if (outcome.Status == RemoveStatus::Removed) {
      Report::Line(RemovedLine(outcome));
    } else {
      // A missing message leaves "<root>: ". The loop goes on with the next path.
      Report::Problem(outcome.Root + ": " + outcome.Message.value_or(""));
      exit_code = ExitCode::Failure;
    }
  }

  // Skipped when a stop was requested, even after the last path. The exit code is then that of the
  // removals, not Interrupted.
  if (!token.stop_requested() && operation.ShouldCompact()) {
    // A size that cannot be read is reported as 0 bytes.
    const int64_t size_before = Windows::FileSystem::FileLength(database).value_or(0);
    Report::Text("Compacting the index...");
    const auto start = std::chrono::steady_clock::now();
    writer->Compact();
    const int64_t size_after = Windows::FileSystem::FileLength(database).value_or(0);
    Report::Text(CompactedLine(size_before, size_after, std::chrono::steady_clock::now() - start));
  }
  return exit_code;
}

}  // namespace Kest::Cli

/*
 * Builds the "log" command and runs it. Run opens the update log at its default path, then either
 * prints that path or reads the last runs and writes each run's lines to standard output. A bad
 * count and an empty result are reported through Report instead of standard output.
 */
#include "cli/log_command.h"

#include <CLI/CLI.hpp>

#include "cli/output/stdout_lines.h"
#include "cli/report.h"
#include "core/update/update_log.h"
#include "windows/path_util.h"

namespace Kest::Cli {

using Core::Update::UpdateLog;

namespace {

struct Parsed {
  int Count = LogCommand::DefaultCount;
  bool Errors = false;
  bool Path = false;
};

}  // namespace

Command LogCommand::Create() {
  auto app = std::make_shared<CLI::App>("Show what the scheduled updates did (see: kest schedule).",
                                        "log");
  // Shared with the action, so the values CLI11 parses into stay alive until the action runs after
  // parsing.
  auto v = std::make_shared<Parsed>();
  app->add_option("-n,--count", v->Count, "How many runs to show (default 20)");
  app->add_flag("--errors", v->Errors, "Only runs that failed");
  app->add_flag("--path", v->Path, "Print where the log file is");
  return {app, SyncAction([v] { return Run(v->Count, v->Errors, v->Path); })};
}

int LogCommand::Run(int count, bool errors_only, bool path_only) {
  const UpdateLog log(UpdateLog::DefaultPath(), UpdateLog::kDefaultMaxBytes);
  // --path is handled before --count is checked, so an invalid count does not stop the path from
  // being printed.
  if (path_only) {
    Output::StdoutLines out;
    out.Write(Windows::PathUtil::FullPath(log.Path()));
    out.Dispose();
    return ExitCode::Success;
  }
  if (count < 1) return Report::Fail("--count must be at least 1");
  const std::vector<Core::Update::UpdateLogEntry> entries = log.ReadLast(count, errors_only);
  if (entries.empty()) {
    Report::Text(errors_only
                     ? "No failed runs logged.\n"
                     : "No scheduled updates logged yet. Turn them on with: kest schedule\n");
    return ExitCode::Success;
  }
  Output::StdoutLines out;
  // Line by line: on a terminal a line end inside a line is shown as text.
  for (const Core::Update::UpdateLogEntry& entry : entries) {
    for (const std::string& line : UpdateLog::Lines(entry)) out.Write(line);
  }
  out.Dispose();
  return ExitCode::Success;
}

}  // namespace Kest::Cli

#include "cli/command_tree.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <exception>
#include <memory>
#include <string>

#include "base/errors.h"
#include "cli/cancellation.h"
#include "cli/output/terminal_text.h"
#include "cli/report.h"
#include "core/storage/sqlite_error.h"
#include "windows/help_conventions.h"
#include "windows/standard_error.h"

namespace Kest::Cli {

namespace {

constexpr const char* kHelpFlag = "-h,--help,-?";
constexpr const char* kHelpText = "Show help and usage information";

// The message of one failure as the user reads it: a database failure
// names its file and a plain reason.
std::string MessageOf(const std::exception& failure) {
  if (const auto* sqlite = dynamic_cast<const Core::Storage::SqliteError*>(&failure))
    return sqlite->Plainly();
  return failure.what();
}

// The failure being handled as one line: its message, then that of each
// nested cause the message does not already hold. Type names say nothing
// to a user and are left out.
std::string DescribeCurrentException() {
  std::string text;
  std::exception_ptr failure = std::current_exception();
  while (failure) {
    std::exception_ptr cause;
    std::string message;
    try {
      std::rethrow_exception(failure);
    } catch (const std::exception& e) {
      message = MessageOf(e);
      try {
        std::rethrow_if_nested(e);
      } catch (...) {
        cause = std::current_exception();
      }
    } catch (...) {
    }
    if (!message.empty() && text.find(message) == std::string::npos)
      text += (text.empty() ? "" : ": ") + message;
    failure = cause;
  }
  return text.empty() ? "the command failed for a reason it could not name" : text;
}

// Windows users ask for help with "/h" and "/?"; CLI11 names options only
// with dashes. Elsewhere those are paths. Arguments after "--" are values
// and stay as they are.
void TranslateSlashHelp(std::vector<std::string>& arguments) {
  if (!Windows::HelpConventions::SlashAsksForHelp) return;
  for (auto& argument : arguments) {
    if (argument == "--") return;
    if (argument == "/h" || argument == "/?") argument = "--help";
  }
}

}  // namespace

CommandTree::CommandTree(const std::string& description, VersionAction version, std::ostream& out,
                         std::ostream& err)
    : root_(std::make_unique<CLI::App>(description, "kest")),
      version_(std::move(version)),
      out_(out),
      err_(err) {
  root_->set_help_flag(kHelpFlag, kHelpText);
  // An ordinary flag rather than CLI11's version flag, which answers before
  // the rest of the line is checked: "--version --nosuch" is an error.
  version_flag_ = root_->add_flag("--version")->description("Show version information");
  root_->require_subcommand(0, 1);
}

CommandTree::~CommandTree() = default;

void CommandTree::Add(Command command) {
  command.App->set_help_flag(kHelpFlag, kHelpText);
  root_->add_subcommand(command.App);
  commands_.push_back(std::move(command));
}

int CommandTree::Invoke(std::vector<std::string> arguments) {
  TranslateSlashHelp(arguments);
  std::reverse(arguments.begin(), arguments.end());  // CLI11 consumes from the back
  try {
    root_->parse(arguments);
  } catch (const CLI::ParseError& e) {
    // Help comes this way too, as a "success" error.
    if (e.get_exit_code() == static_cast<int>(CLI::ExitCodes::Success)) {
      out_ << root_->help();
      return ExitCode::Success;
    }
    return ParseFailure(e.what());
  }
  const auto chosen = root_->get_subcommands();
  if (version_flag_->count() > 0) {
    if (!chosen.empty()) return ParseFailure("--version cannot be combined with a command");
    return version_(out_);
  }
  for (const auto& command : commands_) {
    if (!chosen.empty() && command.App.get() == chosen.front()) return RunAction(command.Action);
  }
  return ParseFailure("A command is required");
}

int CommandTree::ParseFailure(const std::string& message) {
  // The parser's message may quote any argument, a file name among them.
  err_ << Output::TerminalText::Line(message, Windows::StandardError::IsTerminal());
  // help() shows the subcommand that was being parsed, if any.
  out_ << root_->help();
  return ExitCode::Unhandled;
}

int CommandTree::RunAction(const std::variant<SyncAction, CancellableAction>& action) {
  try {
    if (const auto* sync = std::get_if<SyncAction>(&action)) return (*sync)();
    return RunCancellable(std::get<CancellableAction>(action));
  } catch (const Core::OperationCanceledError&) {
    return ExitCode::Unhandled;
  } catch (...) {
    // Failures no command expects, but ones the user can act on once told
    // which file and what went wrong.
    out_.flush();
    // Standard error itself through Report, which writes a Windows console
    // in UTF-16; a stream given in its place gets the same line.
    const std::string message = DescribeCurrentException();
    if (&err_ == &std::cerr) {
      Report::Problem(message);
    } else {
      err_ << Report::ProblemLine(message) << std::flush;
    }
    return ExitCode::Unhandled;
  }
}

}  // namespace Kest::Cli

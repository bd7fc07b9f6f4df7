#include "cli/command_tree.h"

#include <CLI/CLI.hpp>
#include <cxxabi.h>

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <memory>
#include <typeinfo>

#include "base/errors.h"
#include "cli/cancellation.h"
#include "cli/report.h"
#include "core/ignore/ignore_file_error.h"
#include "core/storage/sqlite_error.h"
#include "windows/help_conventions.h"

namespace Kest::Cli {

namespace {

constexpr const char* kHelpFlag = "-h,--help,-?";
constexpr const char* kHelpText = "Show help and usage information";

std::string Demangle(const char* name) {
  int status = 0;
  std::unique_ptr<char, decltype(&std::free)> readable(
      abi::__cxa_demangle(name, nullptr, nullptr, &status), &std::free);
  return status == 0 && readable ? readable.get() : name;
}

// The full text of the exception being handled: its type and message, then
// those of each nested cause. C++ exceptions carry no call stack, so none is
// shown.
std::string DescribeCurrentException() {
  std::string text;
  std::exception_ptr failure = std::current_exception();
  while (failure) {
    if (!text.empty()) text += "\n ---> ";
    std::exception_ptr cause;
    try {
      std::rethrow_exception(failure);
    } catch (const std::exception& e) {
      text += Demangle(typeid(e).name()) + ": " + e.what();
      try {
        std::rethrow_if_nested(e);
      } catch (...) {
        cause = std::current_exception();
      }
    } catch (...) {
      const std::type_info* type = abi::__cxa_current_exception_type();
      text += type ? Demangle(type->name()) : "unknown exception";
    }
    failure = cause;
  }
  return text;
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
  err_ << message << "\n";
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
  } catch (const Core::Storage::SqliteError& error) {
    // Still failures no command expects, but ones the user can act on once
    // told which file and what went wrong.
    out_.flush();
    Report::Problem(error.Plainly());
    return ExitCode::Unhandled;
  } catch (const Core::Ignore::IgnoreFileError& error) {
    out_.flush();
    Report::Problem(error.what());
    return ExitCode::Unhandled;
  } catch (...) {
    out_.flush();
    err_ << "Unhandled exception: " << DescribeCurrentException() << std::endl;
    return ExitCode::Unhandled;
  }
}

}  // namespace Kest::Cli

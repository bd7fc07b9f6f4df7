#pragma once
// The root command and its subcommands: parses one command line and runs the
// chosen command's action.
//
// Exit codes decided here: 0 after help or the version line; 1 for a command
// line that does not parse (no subcommand included), for a failure that
// escapes an action (one "kest: " line on standard error with its message
// and those of its nested causes) and for a cancellation failure (nothing
// written). Otherwise the action's own result.

#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "cli/command.h"

namespace CLI {
class Option;
}  // namespace CLI

namespace Kest::Cli {

class CommandTree {
 public:
  using VersionAction = std::function<int(std::ostream& out)>;

  CommandTree(const std::string& description, VersionAction version, std::ostream& out = std::cout,
              std::ostream& err = std::cerr);
  ~CommandTree();

  // Subcommands are listed in help in the order they are added.
  void Add(Command command);

  // `arguments` without the program name.
  int Invoke(std::vector<std::string> arguments);

 private:
  int ParseFailure(const std::string& message);
  int RunAction(const std::variant<SyncAction, CancellableAction>& action);

  // On the heap, so that this header needs no more of CLI11 than its names.
  std::unique_ptr<CLI::App> root_;
  CLI::Option* version_flag_;
  VersionAction version_;
  std::vector<Command> commands_;
  std::ostream& out_;
  std::ostream& err_;
};

}  // namespace Kest::Cli

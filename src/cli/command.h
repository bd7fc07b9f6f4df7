#pragma once
// The form every command takes. A command class is static:
//
//   class RootsCommand {
//    public:
//     static Command Create();   // builds the subcommand and its action
//     static int Run(...);        // does the work with plain values
//   };
//
// `Create` makes the CLI11 subcommand (name, description, arguments,
// options) with its values bound to storage that the action shares, and
// sets the action. The action runs only after the whole command line has
// parsed; it reads those values and calls `Run` (synchronous) or `RunAsync`
// (cancellable, with the token) and returns the exit code. Workers never
// see the parser.
//
// CLI11 is declared here, not included: only the files that build or read
// a parser (the commands' .cpp files) pay for compiling it.

#include <functional>
#include <memory>
#include <stop_token>
#include <variant>

namespace CLI {
class App;
}  // namespace CLI

namespace Kest::Cli {

using SyncAction = std::function<int()>;
// Ctrl+C and the shutdown notification cancel the token while it runs.
using CancellableAction = std::function<int(std::stop_token)>;

struct Command {
  std::shared_ptr<CLI::App> App;
  std::variant<SyncAction, CancellableAction> Action;
};

}  // namespace Kest::Cli

/*
 * Builds the command tree with the program's description and version action, registers every
 * subcommand in the order of the help listing, and hands the arguments to the tree, whose result
 * becomes the exit code. The version action prints the product version, cut at its "+", next to
 * the SQLite library's version.
 */
#include "cli/program.h"

#include "cli/add_command.h"
#include "cli/command_tree.h"
#include "cli/find_command.h"
#include "cli/install_commands.h"
#include "cli/log_command.h"
#include "cli/remove_command.h"
#include "cli/report.h"
#include "cli/roots_command.h"
#include "cli/schedule_command.h"
#include "cli/search_command.h"
#include "cli/status_command.h"
#include "cli/update_command.h"
#include "core/storage/sqlite_native.h"
#include "product_version.h"

namespace Kest::Cli {

int Program::Main(std::vector<std::string> arguments) {
  CommandTree tree("Kest: indexed substring and regex search across your code and notes.",
                   VersionAction::Invoke);
  // One factory call per subcommand, such as tree.Add(AddCommand::Create()),
  // in the order of the help listing: add, search, find, update, roots,
  // remove, status, schedule, log, install, uninstall.
  tree.Add(AddCommand::Create());
  tree.Add(SearchCommand::Create());
  tree.Add(FindCommand::Create());
  tree.Add(UpdateCommand::Create());
  tree.Add(RootsCommand::Create());
  tree.Add(RemoveCommand::Create());
  tree.Add(StatusCommand::Create());
  tree.Add(ScheduleCommand::Create());
  tree.Add(LogCommand::Create());
  tree.Add(InstallCommands::CreateInstall());
  tree.Add(InstallCommands::CreateUninstall());
  return tree.Invoke(std::move(arguments));
}

int Program::VersionAction::Invoke(std::ostream& out) {
  out << "kest " << ShownVersion(KEST_PRODUCT_VERSION) << " (SQLite "
      << Core::Storage::SqliteNative::Version() << ")" << std::endl;
  return ExitCode::Success;
}

std::string Program::VersionAction::ShownVersion(std::string_view stamped) {
  // find gives npos when there is no "+", and substr(0, npos) then keeps the whole text. So "a+b"
  // shows "a", "a" stays "a", and "+b" leaves nothing, which is shown as "unknown".
  std::string_view version = stamped.substr(0, stamped.find('+'));
  return version.empty() ? "unknown" : std::string(version);
}

}  // namespace Kest::Cli

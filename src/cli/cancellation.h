#pragma once
// Runs a cancellable action with Ctrl+C and the shutdown notification turned
// into cancellation of its token.
//
// After either event the action has 2 seconds to return; its own result then
// stands (130 when it stopped because of the token). Past that the process
// ends at once with 130 after Ctrl+C or 143 after a shutdown notification,
// whatever the action is doing. Outside this call the system's default
// handling applies. A cancellation error that escapes the action while its
// token was never cancelled comes out as an invalid-operation error, so the
// command tree reports it instead of ending silently.

#include "cli/command.h"

namespace Kest::Cli {

int RunCancellable(const CancellableAction& action);

}  // namespace Kest::Cli

/*
 * Ignores SIGPIPE, so writes to closed pipes fail with EPIPE.
 */
#include "windows/process_init.h"

#include <signal.h>

namespace Kest::Windows {

void InitializeProcess() { signal(SIGPIPE, SIG_IGN); }

}  // namespace Kest::Windows

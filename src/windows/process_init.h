#pragma once
// Process-wide settings made once at start, before any command runs.

namespace Kest::Windows {

// POSIX: a write to a pipe whose reader went away fails with EPIPE instead
// of killing the process with SIGPIPE, so output code sees an error it can
// handle. Windows: nothing to do.
void InitializeProcess();

}  // namespace Kest::Windows

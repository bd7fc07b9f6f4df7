#pragma once
// Opens a file that kest expects to be a regular file, at a path the user
// controls (a start-up file, a unit file, the update log, a lock file).
// A FIFO, socket or device there is refused, never read or written: a
// FIFO would hold the caller at the open or the first read until some
// other process came to its other end.

#include <sys/types.h>

#include <string>

#include "posix/unique_fd.h"

namespace Kest::Windows::Posix {

// Opens path, its links followed, with flags (O_CREAT and mode as open
// takes them), only when it is a regular file, and never waits: the file
// is looked at before the open and again through the descriptor after an
// open with O_NONBLOCK, so one swapped in between is refused too. The
// descriptor comes back blocking, as open would give it. SystemError
// "<what>: <reason>", "is a directory" for a folder and "is not a regular
// file" for anything else that is no regular file.
UniqueFd OpenRegularFile(const std::string& path, int flags, mode_t mode, const std::string& what);

}  // namespace Kest::Windows::Posix

#include "windows/stdout_stream.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "windows/system_error.h"

namespace Kest::Windows {

StdoutStream StdoutStream::Open() { return StdoutStream(STDOUT_FILENO); }

StdoutStream::StdoutStream(NativeHandle handle) : handle_(handle) {
  // Closed or not open for writing refuses even nothing. Other refusals (a
  // full device) are real write errors, left for the writes to report.
  char nothing = 0;
  usable_ =
      handle >= 0 && (::write(handle, &nothing, 0) >= 0 || (errno != EBADF && errno != EINVAL));
}

void StdoutStream::Write(std::string_view bytes) {
  if (!usable_) return;
  while (!bytes.empty()) {
    ssize_t written = ::write(handle_, bytes.data(), bytes.size());
    if (written >= 0) {
      bytes.remove_prefix(static_cast<std::size_t>(written));
      continue;
    }
    int code = errno;
    if (code == EINTR) continue;
    if (code == EAGAIN || code == EWOULDBLOCK) {
      // Standard output inherited in non-blocking mode: wait until it drains.
      pollfd ready{handle_, POLLOUT, 0};
      if (poll(&ready, 1, -1) >= 0 || errno == EINTR) continue;
      code = errno;
    }
    throw SystemError(code, SystemError::Describe(code));
  }
}

}  // namespace Kest::Windows

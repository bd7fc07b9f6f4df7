#include "windows/standard_error.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace Kest::Windows {

bool StandardError::IsTerminal() { return isatty(STDERR_FILENO) == 1; }

std::optional<int> StandardError::Width() {
  winsize size{};
  // A terminal that was never given a size reports 0 columns.
  if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_col == 0) return std::nullopt;
  return size.ws_col;
}

void StandardError::WriteBytes(std::string_view text) {
  // Whatever stdio still holds goes first, so lines keep their order.
  std::fflush(stderr);
  while (!text.empty()) {
    ssize_t written = write(STDERR_FILENO, text.data(), text.size());
    if (written < 0 && errno == EINTR) continue;
    // Nothing sensible remains to report a failed write of standard error to.
    if (written <= 0) return;
    text.remove_prefix(static_cast<size_t>(written));
  }
}

}  // namespace Kest::Windows

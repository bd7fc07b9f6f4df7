/*
 * Writes raw bytes to the process's standard output handle. The constructor probes the handle once
 * with a zero-byte WriteFile; when that probe fails, every later Write discards its bytes without
 * error.
 */
#include <windows.h>

#include <algorithm>

#include "windows/stdout_stream.h"
#include "windows/system_error.h"

namespace Kest::Windows {

StdoutStream StdoutStream::Open() { return StdoutStream(GetStdHandle(STD_OUTPUT_HANDLE)); }

StdoutStream::StdoutStream(NativeHandle handle) : handle_(handle) {
  DWORD written = 0;
  usable_ = handle != nullptr && handle != INVALID_HANDLE_VALUE &&
            WriteFile(handle, "", 0, &written, nullptr);
}

void StdoutStream::Write(std::string_view bytes) {
  if (!usable_) return;
  while (!bytes.empty()) {
    // Chunks of at most 2^30 bytes keep each count within a DWORD; e.g. 3 GiB goes out in at least
    // three writes.
    DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
    DWORD written = 0;
    if (!WriteFile(handle_, bytes.data(), chunk, &written, nullptr)) {
      DWORD code = GetLastError();
      throw SystemError(static_cast<int>(code), SystemError::Describe(static_cast<int>(code)));
    }
    if (written == 0) return;  // a success that takes nothing would never end
    bytes.remove_prefix(written);
  }
}

}  // namespace Kest::Windows

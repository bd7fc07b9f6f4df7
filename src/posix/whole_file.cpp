/*
 * Reads a file's whole content into a string, and replaces a file's content in one step.
 * ReadWholeFile opens through OpenRegularFile and treats only a missing file as no content. It
 * reads in 8192-byte chunks, retries reads cut short by a signal, and fails with EFBIG once the
 * total would pass limit. ReplaceFile writes to a uniquely named sibling made by mkostemp, then
 * sets its mode, writes everything, syncs, closes and renames it over the path. Every failure
 * after the sibling exists unlinks it.
 */
#include "posix/whole_file.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string_view>
#include <vector>

#include "posix/regular_file.h"
#include "windows/system_error.h"

namespace Kest::Windows {

std::optional<std::string> ReadWholeFile(const std::string& path, size_t limit) {
  const std::string what = "cannot read " + path;
  std::optional<Posix::UniqueFd> fd;
  try {
    fd.emplace(Posix::OpenRegularFile(path, O_RDONLY, 0, what));
  } catch (const SystemError& error) {
    // Only ENOENT means no content; any other open failure, such as no access or not a regular
    // file, is rethrown unchanged.
    if (error.Code() == ENOENT) return std::nullopt;
    throw;
  }
  auto fail = [&](int code) -> void {
    throw SystemError(code, what + ": " + SystemError::Describe(code));
  };
  std::string text;
  char buffer[8192];
  for (;;) {
    ssize_t got = read(fd->Get(), buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) fail(errno);
    if (got == 0) break;
    // Checked before appending, so text.size() never passes limit and the subtraction cannot wrap.
    // Example: limit 10000, text 8192, got 2000 gives 2000 > 1808, so EFBIG.
    if (static_cast<size_t>(got) > limit - text.size()) fail(EFBIG);
    text.append(buffer, static_cast<size_t>(got));
  }
  return text;
}

void ReplaceFile(const std::string& path, const std::string& text, mode_t mode,
                 const std::string& shown) {
  constexpr std::string_view kSuffix = ".kest-XXXXXX";
  static_assert(kSuffix.size() == kReplaceFileExtraName);
  std::string name = path + std::string(kSuffix);
  // mkostemp overwrites the XXXXXX in place, so it needs a writable, null-terminated copy; name
  // keeps the template.
  std::vector<char> temporary(name.begin(), name.end());
  temporary.push_back('\0');
  auto fail = [&](int code) -> void {
    throw SystemError(code, "cannot write " + shown + ": " + SystemError::Describe(code));
  };
  // mkostemp creates the file readable and writable by the owner only, which is why fchmod
  // follows. O_CLOEXEC keeps child processes from inheriting the descriptor.
  int fd = mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) fail(errno);
  auto abandon = [&](int code) {
    close(fd);
    unlink(temporary.data());
    fail(code);
  };
  if (fchmod(fd, mode) != 0) abandon(errno);
  for (size_t done = 0; done < text.size();) {
    ssize_t put = write(fd, text.data() + done, text.size() - done);
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) abandon(errno);
    done += static_cast<size_t>(put);
  }
  // The data is synced before the rename, so after a crash the path does not name a file whose
  // bytes never reached storage.
  if (fsync(fd) != 0) abandon(errno);
  // The descriptor is released even when close fails, so this path unlinks without calling
  // abandon, which would close it again.
  if (close(fd) != 0) {
    int code = errno;
    unlink(temporary.data());
    fail(code);
  }
  // The temporary sits in the same folder as path, so rename replaces the old file in a single
  // step.
  if (rename(temporary.data(), path.c_str()) != 0) {
    int code = errno;
    unlink(temporary.data());
    fail(code);
  }
}

}  // namespace Kest::Windows

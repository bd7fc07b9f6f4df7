#pragma once
// A small file's whole content, read at once or replaced in one step.

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>

namespace Kest::Windows {

// The file's bytes; none when it does not exist. SystemError "cannot read
// <path>: <reason>" for any other failure: no access, more than limit
// bytes, anything but a regular file (a folder, a FIFO: see OpenRegularFile).
std::optional<std::string> ReadWholeFile(const std::string& path, size_t limit = SIZE_MAX);

// The new content goes to a file of a unique name beside it (so two kest
// commands at once never share one), the file's own name followed by
// kReplaceFileExtraName characters, which is renamed over it: a reader
// sees the old content or the new, never half of either, and a failure
// leaves the old content whole.
// Writes text as the content of path with the permission bits mode.
// SystemError "cannot write <shown>: <reason>" on failure, with nothing left
// beside the file.
inline constexpr size_t kReplaceFileExtraName = 12;
void ReplaceFile(const std::string& path, const std::string& text, mode_t mode,
                 const std::string& shown);

}  // namespace Kest::Windows

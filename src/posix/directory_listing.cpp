/*
 * Lists a folder's entries, or describes one path, as Windows-shaped directory entries: each
 * entry's lstat data becomes a size, a modification time in UTC ticks and Windows-style attribute
 * bits taken from the name and the file type.
 */
#include "windows/directory_listing.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "windows/path_util.h"
#include "windows/system_error.h"
#include "windows/utc_ticks.h"

namespace Kest::Windows {

namespace {

struct DirCloser {
  void operator()(DIR* dir) const { closedir(dir); }
};

uint32_t AttributesOf(const char* name, const struct stat& info) {
  uint32_t attributes = 0;
  if (name[0] == '.') attributes |= kAttributeHidden;
  if (S_ISDIR(info.st_mode)) {
    attributes |= kAttributeDirectory;
  } else if (S_ISLNK(info.st_mode)) {
    attributes |= kAttributeReparsePoint;
  } else if (!S_ISREG(info.st_mode)) {
    attributes |= kAttributeSystem;
  }
  if ((info.st_mode & 0222) == 0) attributes |= kAttributeReadOnly;
  // A file with no other bit gets Normal: "notes.txt" with mode 0644 is Normal, and ".profile"
  // with mode 0444 is Hidden and ReadOnly.
  return attributes ? attributes : kAttributeNormal;
}

DirectoryEntry EntryOf(std::string path, const char* name, const struct stat& info) {
  bool is_directory = S_ISDIR(info.st_mode);
  return {std::move(path), is_directory, is_directory ? 0 : static_cast<int64_t>(info.st_size),
          UtcTicksFromUnix(info.st_mtim.tv_sec, info.st_mtim.tv_nsec), AttributesOf(name, info)};
}

}  // namespace

std::vector<DirectoryEntry> DirectoryListing::List(const std::string& folder) {
  auto fail = [&](int code) -> std::vector<DirectoryEntry> {
    throw SystemError(code, "cannot list " + folder + ": " + SystemError::Describe(code));
  };
  int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return fail(errno);
  // Until fdopendir succeeds the descriptor is ours to close; after that, closedir in DirCloser
  // closes it.
  std::unique_ptr<DIR, DirCloser> dir(fdopendir(fd));
  if (!dir) {
    int code = errno;
    close(fd);
    return fail(code);
  }
  std::vector<DirectoryEntry> entries;
  for (;;) {
    // readdir returns null both at the end and on error, so errno is cleared first to tell the two
    // apart.
    errno = 0;
    const dirent* entry = readdir(dir.get());
    if (!entry) {
      if (errno != 0) return fail(errno);
      break;
    }
    const char* name = entry->d_name;
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
    struct stat info {};
    // Links are not followed: a symbolic link is described itself and marked as a reparse point,
    // and a dangling link is still listed.
    if (fstatat(dirfd(dir.get()), name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno == ENOENT) continue;  // deleted since it was listed
      return fail(errno);
    }
    entries.push_back(EntryOf(PathUtil::Join(folder, name), name, info));
  }
  return entries;
}

std::optional<DirectoryEntry> DirectoryListing::Examine(const std::string& path) {
  struct stat info {};
  if (lstat(path.c_str(), &info) != 0) return std::nullopt;
  std::size_t slash = path.find_last_of('/');
  // The name is what follows the last slash, or the whole path when there is none, so a dot file
  // examined here is hidden too.
  const char* name = path.c_str() + (slash == std::string::npos ? 0 : slash + 1);
  return EntryOf(path, name, info);
}

}  // namespace Kest::Windows

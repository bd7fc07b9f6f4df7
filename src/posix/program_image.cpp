#include "windows/program_image.h"

#include <dirent.h>
#include <elf.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include "posix/own_process_group.h"
#include "posix/unique_fd.h"
#include "product_version.h"
#include "windows/system_error.h"

extern char** environ;

namespace Kest::Windows {

namespace {

constexpr const char* kVersionSection = ".kest_version";
constexpr size_t kVersionCapacity = 64;
static_assert(sizeof(KEST_PRODUCT_VERSION) < kVersionCapacity);

// The version text every executable with this code carries, found by the
// section's name. The rest of the array stays zero, so a copy of the program
// can be given another version by rewriting the section in place.
[[gnu::used, gnu::section(".kest_version")]] const char kStampedVersion[kVersionCapacity] =
    KEST_PRODUCT_VERSION;

// Reads exactly size bytes at the offset; false when the file is shorter.
bool ReadAt(int fd, uint64_t offset, void* into, size_t size, const std::string& path) {
  auto* bytes = static_cast<char*>(into);
  while (size > 0) {
    ssize_t got = pread(fd, bytes, size, static_cast<off_t>(offset));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      int code = errno;
      throw SystemError(code, "cannot read " + path + ": " + SystemError::Describe(code));
    }
    if (got == 0) return false;
    bytes += got;
    size -= static_cast<size_t>(got);
    offset += static_cast<uint64_t>(got);
  }
  return true;
}

// The named section's bytes in a 64-bit ELF file of this machine's byte
// order; none when the file is no such file or has no such section. Only
// the headers are trusted as far as they lie inside the file.
std::optional<std::string> ReadSection(int fd, const std::string& path, const char* wanted) {
  Elf64_Ehdr header{};
  if (!ReadAt(fd, 0, &header, sizeof header, path)) return std::nullopt;
  if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64 ||
      header.e_shentsize != sizeof(Elf64_Shdr) || header.e_shstrndx >= header.e_shnum) {
    return std::nullopt;
  }
  std::vector<Elf64_Shdr> sections(header.e_shnum);
  if (!ReadAt(fd, header.e_shoff, sections.data(), sections.size() * sizeof(Elf64_Shdr), path)) {
    return std::nullopt;
  }
  const Elf64_Shdr& names = sections[header.e_shstrndx];
  if (names.sh_size > (1u << 20)) return std::nullopt;
  std::string name_table(names.sh_size, '\0');
  if (!ReadAt(fd, names.sh_offset, name_table.data(), name_table.size(), path)) return std::nullopt;
  for (const Elf64_Shdr& section : sections) {
    if (section.sh_name >= name_table.size()) continue;
    if (std::strcmp(name_table.c_str() + section.sh_name, wanted) != 0) continue;
    if (section.sh_type == SHT_NOBITS || section.sh_size > kVersionCapacity * 16)
      return std::nullopt;
    std::string bytes(section.sh_size, '\0');
    if (!ReadAt(fd, section.sh_offset, bytes.data(), bytes.size(), path)) return std::nullopt;
    return bytes;
  }
  return std::nullopt;
}

bool IsNumber(const char* name) {
  if (*name == '\0') return false;
  for (; *name; ++name) {
    if (*name < '0' || *name > '9') return false;
  }
  return true;
}

}  // namespace

std::optional<std::string> ProgramImage::ProductVersion(const std::string& path) {
  Posix::UniqueFd file(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (file.Get() < 0) {
    int code = errno;
    if (code == ENOENT || code == ENOTDIR) return std::nullopt;
    throw SystemError(code, "cannot open " + path + ": " + SystemError::Describe(code));
  }
  struct stat info {};
  if (fstat(file.Get(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  auto section = ReadSection(file.Get(), path, kVersionSection);
  if (!section) return std::nullopt;
  std::string text = section->substr(0, section->find('\0'));
  if (text.empty()) return std::nullopt;
  return text;
}

bool ProgramImage::InUse(const std::string& path) {
  struct stat installed {};
  if (stat(path.c_str(), &installed) != 0) {
    int code = errno;
    if (code == ENOENT || code == ENOTDIR) return false;
    throw SystemError(code, SystemError::Describe(code));
  }
  std::unique_ptr<DIR, int (*)(DIR*)> processes(opendir("/proc"), closedir);
  if (!processes) {
    int code = errno;
    throw SystemError(code, "cannot list /proc: " + SystemError::Describe(code));
  }
  const std::string self = std::to_string(getpid());
  while (const dirent* entry = readdir(processes.get())) {
    if (!IsNumber(entry->d_name) || self == entry->d_name) continue;
    // The link leads to the file the process runs, even after it was
    // renamed or deleted; processes of other users are not ours to see.
    struct stat running {};
    std::string exe = std::string("/proc/") + entry->d_name + "/exe";
    if (stat(exe.c_str(), &running) != 0) continue;
    if (running.st_dev == installed.st_dev && running.st_ino == installed.st_ino) return true;
  }
  return false;
}

const bool ProgramImage::DeletableWhileRunning = true;

void ProgramImage::StartDetached(const std::string& program,
                                 const std::vector<std::string>& arguments) {
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  pid_t child = 0;
  Posix::OwnProcessGroup group;
  int code = posix_spawnp(&child, program.c_str(), nullptr, group.Get(), argv.data(), environ);
  if (code != 0)
    throw SystemError(code, "cannot start " + program + ": " + SystemError::Describe(code));
}

std::optional<std::string> ProgramImage::CurrentPath() {
  std::vector<char> buffer(4096);
  for (;;) {
    ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (length < 0) return std::nullopt;
    if (static_cast<size_t>(length) < buffer.size()) return std::string(buffer.data(), length);
    buffer.resize(buffer.size() * 2);
  }
}

uint32_t ProgramImage::CurrentProcessId() { return static_cast<uint32_t>(getpid()); }

}  // namespace Kest::Windows

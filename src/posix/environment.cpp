/*
 * Finds the user's folders from the environment on POSIX: the data, index and install folders all
 * hang off XDG_DATA_HOME or the home folder, and the text constants give their tilde forms for
 * display.
 */
#include "windows/environment.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "posix/user_folders.h"
#include "windows/path_util.h"

namespace Kest::Windows {

std::optional<std::string> Environment::Variable(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  // An unset variable gives none; a set but empty one gives an empty string.
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

std::string HomeFolder() {
  // An empty HOME is treated as unset; then the password database entry for the real user id is
  // read.
  if (auto home = Environment::Variable("HOME"); home && !home->empty()) return *home;
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
      found->pw_dir != nullptr) {
    return found->pw_dir;
  }
  // No home at all: the data folder ends up under the current folder rather than "/".
  return ".";
}

std::string Environment::LocalAppData() {
  // The base-directory rules ignore a relative XDG_DATA_HOME.
  if (auto data = Variable("XDG_DATA_HOME"); data && !data->empty() && data->front() == '/') {
    return PathUtil::FullPath(*data);
  }
  // With HOME=/home/u and no usable XDG_DATA_HOME this gives /home/u/.local/share, and IndexFolder
  // then gives /home/u/.local/share/kest.
  return PathUtil::FullPath(PathUtil::Join(HomeFolder(), ".local/share"));
}

std::string Environment::IndexFolder() { return PathUtil::Join(LocalAppData(), "kest"); }

std::string Environment::InstallFolder() {
  return PathUtil::FullPath(PathUtil::Join(HomeFolder(), ".local/lib/kest"));
}

const char* const Environment::InstallFolderText = "~/.local/lib/kest";
const char* const Environment::IndexFolderText = "~/.local/share/kest";

const char* const Environment::ProgramFileName = "kest";

// No system-wide folder exists on this platform.
std::optional<std::string> Environment::SystemFolder() { return std::nullopt; }

std::string ConfigHome() {
  // The base-directory rules ignore a relative XDG_CONFIG_HOME.
  if (auto config = Environment::Variable("XDG_CONFIG_HOME");
      config && !config->empty() && config->front() == '/') {
    return PathUtil::FullPath(*config);
  }
  return PathUtil::FullPath(PathUtil::Join(HomeFolder(), ".config"));
}

}  // namespace Kest::Windows

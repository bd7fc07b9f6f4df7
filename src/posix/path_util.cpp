/*
 * Builds absolute paths with '/' as the only root. Relative input is joined to the current folder,
 * then the segments are resolved by text alone. The current folder is read into a buffer that
 * doubles until getcwd fits.
 */
#include "windows/path_util.h"

#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <vector>

#include "windows/system_error.h"

namespace Kest::Windows {

const char PathUtil::Separator = '/';
// Upper-casing keys would merge distinct files such as "a" and "A".
const bool PathUtil::CaseSensitiveNames = true;
const bool PathUtil::NamesMayBeAnyBytes = true;

namespace {

std::string CurrentFolder() {
  std::vector<char> buffer(4096);
  // ERANGE means the buffer was too small, so it doubles and getcwd is tried again; any other
  // error is thrown.
  while (getcwd(buffer.data(), buffer.size()) == nullptr) {
    int code = errno;
    if (code != ERANGE) {
      throw SystemError(code, "cannot read the current folder: " + SystemError::Describe(code));
    }
    buffer.resize(buffer.size() * 2);
  }
  return buffer.data();
}

}  // namespace

std::string PathUtil::FullPath(std::string_view path) {
  if (path.empty()) throw std::invalid_argument("the path is empty");
  if (path.find('\0') != std::string_view::npos) {
    throw std::invalid_argument("the path holds a null character");
  }
  std::string whole =
      path.front() == '/' ? std::string(path) : CurrentFolder() + "/" + std::string(path);

  // Lexical, like GetFullPathNameW: links are not resolved, so "a/link/.."
  // is "a" even when the link points elsewhere.
  std::vector<std::string_view> segments;
  std::string_view rest = whole;
  while (!rest.empty()) {
    size_t end = rest.find('/');
    std::string_view segment = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    // Empty segments from "//" and "." segments are dropped.
    if (segment.empty() || segment == ".") continue;
    if (segment == "..") {
      // ".." at the root stays at the root, so "/.." gives "/".
      if (!segments.empty()) segments.pop_back();
      continue;
    }
    segments.push_back(segment);
  }
  std::string full;
  for (std::string_view segment : segments) {
    full += '/';
    full += segment;
  }
  // A trailing "/" in the input is kept. For example, "a/../b/" in "/x" yields segments "x" and
  // "b", which gives "/x/b/". An empty result becomes "/".
  if (full.empty() || path.back() == '/') full += '/';
  return full;
}

// Only the full path is returned; nothing else is added.
std::string PathUtil::ToExtendedLength(std::string_view path) { return FullPath(path); }

size_t PathUtil::RootLength(std::string_view full_path) {
  return !full_path.empty() && full_path.front() == '/' ? 1 : 0;
}

}  // namespace Kest::Windows

/*
 * Builds test files and folders under a temporary root from "/"-separated relative paths, all
 * members funnelling through At. Each call makes missing parent folders, and errors from the
 * filesystem calls surface as exceptions.
 */
#include "support/file_tree.h"

#include <filesystem>
#include <fstream>

#include "core/text/path_text.h"
#include "windows/path_util.h"

namespace Kest::Testing {

namespace fs = std::filesystem;
using Core::Text::ToPath;

// Each "/" becomes the platform separator, so "a/b" yields Root + sep + "a" + sep + "b".
std::string FileTree::At(std::string_view relative) const {
  std::string path = Root();
  if (relative.empty()) return path;
  path.push_back(Windows::PathUtil::Separator);
  for (char c : relative) path.push_back(c == '/' ? Windows::PathUtil::Separator : c);
  return path;
}

std::string FileTree::Write(std::string_view relative, std::string_view bytes) const {
  std::string path = At(relative);
  fs::create_directories(ToPath(path).parent_path());
  // Binary mode keeps the bytes exact, with no line-end translation.
  std::ofstream(ToPath(path), std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
  return path;
}

std::string FileTree::Folder(std::string_view relative) const {
  std::string path = At(relative);
  fs::create_directories(ToPath(path));
  return path;
}

// remove_all deletes a folder's whole contents.
void FileTree::Remove(std::string_view relative) const { fs::remove_all(ToPath(At(relative))); }

}  // namespace Kest::Testing

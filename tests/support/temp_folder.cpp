/*
 * Makes a uniquely named folder under the system temporary folder and deletes it with its contents
 * on destruction. The free helpers read, write and test paths given as UTF-8 strings.
 */
#include "support/temp_folder.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

#include "windows/path_util.h"

namespace Kest::Testing {

namespace fs = std::filesystem;

namespace {

// Building the path from a u8string makes the bytes read as UTF-8, not in the narrow code page.
fs::path FromUtf8(const std::string& path) {
  return fs::path(std::u8string(path.begin(), path.end()));
}

}  // namespace

TempFolder::TempFolder() {
  // The name combines a random number with a shared counter, so two folders made in the same
  // process or in parallel runs get different names.
  static std::atomic<unsigned> counter{0};
  std::random_device random;
  fs::path base = fs::temp_directory_path();
  for (;;) {
    fs::path candidate =
        base / ("kest-test-" + std::to_string(random()) + "-" + std::to_string(counter++));
    // false means the name already exists, so the loop tries another; other failures throw.
    if (fs::create_directory(candidate)) {
      std::u8string text = candidate.u8string();
      path_ = Windows::PathUtil::FullPath(std::string(text.begin(), text.end()));
      return;
    }
  }
}

TempFolder::~TempFolder() {
  std::error_code ignored;
  // Errors are ignored so the destructor never throws.
  fs::remove_all(FromUtf8(path_), ignored);
}

std::string TempFolder::operator/(const std::string& name) const {
  return Windows::PathUtil::Join(path_, name);
}

bool Exists(const std::string& path) {
  std::error_code ignored;
  return fs::exists(FromUtf8(path), ignored);
}

std::vector<std::byte> ReadBytes(const std::string& path) {
  std::ifstream in(FromUtf8(path), std::ios::binary);
  // If the file cannot be opened, the stream reads nothing and the result is empty.
  std::vector<char> chars((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::byte> bytes(chars.size());
  for (size_t i = 0; i < chars.size(); ++i) bytes[i] = static_cast<std::byte>(chars[i]);
  return bytes;
}

void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(FromUtf8(path), std::ios::binary | std::ios::trunc);
  out << bytes;
}

}  // namespace Kest::Testing

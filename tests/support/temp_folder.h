#pragma once
// A fresh folder under the system's temporary folder, removed with all it
// holds when the object goes.

#include <cstddef>
#include <string>
#include <vector>

namespace Kest::Testing {

class TempFolder {
 public:
  TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  ~TempFolder();

  // The folder's full path, without a trailing separator.
  const std::string& Path() const { return path_; }
  // Path() joined with a relative name.
  std::string operator/(const std::string& name) const;

 private:
  std::string path_;
};

// Whether a file or folder exists at the path.
bool Exists(const std::string& path);
// The whole file; empty when it cannot be read.
std::vector<std::byte> ReadBytes(const std::string& path);
void WriteBytes(const std::string& path, const std::string& bytes);

}  // namespace Kest::Testing

#pragma once
// Test helpers whose work depends on the platform; implemented in
// tests/posix/support/ and tests/windows/support/.

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Kest::Testing {

// Sets (or, with none, removes) an environment variable for the life of the
// object and restores the earlier value afterwards.
class ScopedEnvironment {
 public:
  ScopedEnvironment(std::string name, const std::optional<std::string>& value);
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;
  ~ScopedEnvironment();

 private:
  std::string name_;
  std::optional<std::string> earlier_;
};

// Makes the file or folder hidden and gives its path afterwards. POSIX has
// no hidden attribute: the item is renamed to its name with a leading dot.
// Windows: the hidden attribute is set and the path stays.
std::string MakeHidden(const std::string& path);

// Makes a symbolic link to a file; false when the platform refuses (Windows
// without the right to make links).
bool MakeFileLink(const std::string& target, const std::string& link);

// The full path of a test program built from tests/programs/<name>.cpp,
// found in the folder that KEST_TEST_PROGRAMS names.
std::string TestProgramPath(const std::string& name);

// A child process whose standard input and output are pipes to the test;
// its standard error is the test's.
class ChildProcess {
 public:
  ChildProcess(const std::string& program, const std::vector<std::string>& arguments);
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  // Closes its input and waits for it.
  ~ChildProcess();

  // The next line it writes, without the line end; none at the end of its output.
  std::optional<std::string> ReadLine();
  // Closes its standard input, waits for it to end and gives its exit code.
  int CloseInputAndWait();

 private:
  struct Handles;
  std::unique_ptr<Handles> handles_;
};

// Keeps a file from being deleted or rewritten while the object lives:
// Windows holds it open sharing reading only; POSIX marks it immutable,
// which needs root and a file system that knows the flag. Held() is false
// when the platform refused.
class UndeletableFile {
 public:
  explicit UndeletableFile(std::string path);
  UndeletableFile(const UndeletableFile&) = delete;
  UndeletableFile& operator=(const UndeletableFile&) = delete;
  ~UndeletableFile();

  bool Held() const { return held_; }

 private:
  std::string path_;
  bool held_ = false;
  void* handle_ = nullptr;
};

}  // namespace Kest::Testing

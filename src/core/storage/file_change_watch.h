#pragma once
// Whether anything wrote a file since a reader began to read it as it stands.
//
// A write changes the file's length, or moves its write and change times;
// those move only when the file system's clock has moved since the write
// before. So the watch starts once the file's last write is at least
// kClockStep old (a wait of at most that long, right after a write), and
// from then on every write is seen on a file system whose clock steps
// are no coarser than that (Linux: one scheduler tick, or finer; NTFS: the
// system timer's 15.6 ms). A replaced file is seen by its identity.

#include <chrono>
#include <optional>
#include <string>

#include "windows/file_system.h"

namespace Kest::Core::Storage {

class FileChangeWatch {
 public:
  static constexpr std::chrono::milliseconds kClockStep{20};

  // Takes the state of the file at the path; a file that cannot be
  // examined counts as changed from the start.
  static FileChangeWatch Start(const std::string& path);

  // Whether the file at the path is no longer as it was at the start; after
  // Stop, what it was then.
  bool Changed() const;
  // The reading is over: later writes are not its concern. Later calls do nothing.
  void Stop();

 private:
  FileChangeWatch(std::string path, std::optional<Windows::FileSystem::FileState> start)
      : path_(std::move(path)), start_(start) {}

  std::string path_;
  std::optional<Windows::FileSystem::FileState> start_;
  std::optional<bool> stopped_changed_;
};

}  // namespace Kest::Core::Storage

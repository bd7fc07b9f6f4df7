#pragma once
// Folders and small text files for the services that write files (the
// index, the update log), and the few questions they ask about files.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "windows/file_id.h"

namespace Kest::Windows {

class FileSystem {
 public:
  // What tells one state of a file from another: which file it is, its
  // length, and the times of its last write and of its last change (of its
  // data or its attributes), in nanoseconds since 1970 (in steps of 100 on
  // Windows). A write moves these times only as far as the file system's
  // clock has moved since the last one.
  struct FileState {
    FileId Id;
    int64_t Length = 0;
    int64_t WrittenAt = 0;
    int64_t ChangedAt = 0;

    bool operator==(const FileState&) const = default;
  };

  // Whether a folder exists at the path (links followed).
  static bool IsFolder(const std::string& path);
  // Whether a file that is not a folder exists at the path (links followed);
  // false as well when the path cannot be examined.
  static bool IsFile(const std::string& path);
  // Whether anything (file, folder, ...) exists at the path (links followed).
  static bool Exists(const std::string& path);
  // Creates one folder whose parent exists; an existing folder is fine.
  // SystemError "cannot create folder <path>: <reason>" otherwise.
  static void CreateFolder(const std::string& path);
  // Creates a folder (full path) and every missing folder above it.
  static void CreateFolders(const std::string& path);

  // The line end of the platform's text files: "\r\n" on Windows, "\n" on POSIX.
  static const std::string_view LineEnd;
  // The length in bytes of the file at the path; none when there is no
  // file there (nothing, or a folder).
  static std::optional<int64_t> FileLength(const std::string& path);
  // The state of the file at the path (links followed); none when there is
  // no file there (nothing, or a folder) or it cannot be examined.
  static std::optional<FileState> StateOf(const std::string& path);
  // Renames a file, replacing a file of the target name.
  // SystemError "cannot move <from> to <to>: <reason>" otherwise.
  static void MoveReplacing(const std::string& from, const std::string& to);
  // Appends bytes at the end of the file, creating it when missing.
  // SystemError "cannot write <path>: <reason>" otherwise.
  static void AppendToFile(const std::string& path, std::string_view bytes);
};

}  // namespace Kest::Windows

#pragma once
// What a walk yields: each folder it entered, and each file in it that is
// neither hidden nor ignored, already sorted into files whose content may
// be read and files the file rules keep to their names.

#include <cstdint>
#include <iosfwd>
#include <string>
#include <variant>

#include "core/storage/skip_reason.h"
#include "windows/file_id.h"

namespace Kest::Core::Indexing {

// A folder the walk entered (listed successfully).
struct DirectoryItem {
  std::string Path;
  Windows::FileId Frn;

  bool operator==(const DirectoryItem&) const = default;
};

// A file whose content may be read. Size and time are the listing's.
struct FileItem {
  std::string Path;
  int64_t Size = 0;
  int64_t MtimeTicks = 0;

  bool operator==(const FileItem&) const = default;
};

// A file that IndexRules::CheckFile excludes; it is stored by name only.
struct SkippedItem {
  std::string Path;
  Storage::SkipReason Reason = Storage::SkipReason::TooLarge;
  int64_t Size = 0;
  int64_t MtimeTicks = 0;

  bool operator==(const SkippedItem&) const = default;
};

using WalkItem = std::variant<DirectoryItem, FileItem, SkippedItem>;

// "Kind { Path = ..., ... }", for diagnostics and test output.
std::ostream& operator<<(std::ostream& out, const DirectoryItem& item);
std::ostream& operator<<(std::ostream& out, const FileItem& item);
std::ostream& operator<<(std::ostream& out, const SkippedItem& item);
std::ostream& operator<<(std::ostream& out, const WalkItem& item);

// The path every kind of item carries.
const std::string& PathOf(const WalkItem& item);

}  // namespace Kest::Core::Indexing

#pragma once
// What removing one path came to.

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>

namespace Kest::Core::Roots {

enum class RemoveStatus : int32_t {
  Removed = 0,
  NotARoot = 1,
};

struct RemoveOutcome {
  // The path exactly as the caller gave it.
  std::string Path;
  RemoveStatus Status = RemoveStatus::NotARoot;
  // Removed: the root's stored path; NotARoot: the normalised path.
  std::string Root;
  // None for Removed; for NotARoot how the path relates to the roots.
  std::optional<std::string> Message;
  // Removed: the root's content-indexed files that went; 0 otherwise.
  int32_t FilesRemoved = 0;

  bool operator==(const RemoveOutcome&) const = default;
  // "RemoveOutcome { Path = ..., Status = Removed, ..., FilesRemoved = 3 }"
  std::string ToString() const;
};

std::ostream& operator<<(std::ostream& out, const RemoveOutcome& outcome);

}  // namespace Kest::Core::Roots

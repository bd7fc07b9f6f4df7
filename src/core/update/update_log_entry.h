#pragma once
// One scheduled update run as the update log records it.

#include <chrono>
#include <iosfwd>
#include <string>
#include <vector>

namespace Kest::Core::Update {

struct UpdateLogEntry {
  // When the run started, in local time to the second; the log keeps no zone.
  std::chrono::local_seconds Time{};
  // "OK", "FAILED" or "SKIP" as the scheduled run writes it; any word when read back.
  std::string Status;
  std::string Summary;
  std::vector<std::string> Details;

  // Exactly "FAILED": a hand-written "failed" is not a failure.
  bool IsFailure() const { return Status == "FAILED"; }

  bool operator==(const UpdateLogEntry&) const = default;
  // "UpdateLogEntry { Time = 2024-05-01 12:00:00, Status = OK, ..., IsFailure = False }"
  std::string ToString() const;

  // The local time now, to the second.
  static std::chrono::local_seconds Now();
  // "yyyy-MM-dd HH:mm:ss".
  static std::string FormatTime(std::chrono::local_seconds time);
};

std::ostream& operator<<(std::ostream& out, const UpdateLogEntry& entry);

}  // namespace Kest::Core::Update

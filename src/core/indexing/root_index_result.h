#pragma once
// The outcome of indexing one root.

#include <chrono>
#include <cstdint>
#include <iosfwd>

namespace Kest::Core::Indexing {

struct RootIndexResult {
  // Differences of the IndexProgress counters over this run.
  int64_t Indexed = 0;
  int64_t Unchanged = 0;
  int64_t Skipped = 0;
  int64_t Removed = 0;  // stored files the sweep removed
  int64_t Bytes = 0;
  int32_t InaccessibleDirectories = 0;
  std::chrono::nanoseconds Elapsed{0};  // from the start to just after the final commit
  int64_t Added = 0;                    // file rows written for paths not stored before the run
  int64_t Changed = 0;                  // file rows written for paths stored before the run
  // Folders left out because their paths are longer than the system allows.
  int32_t TooDeepDirectories = 0;
  // How reports go on after the number of folders left out: those that
  // could not be listed, and those too deep.
  static constexpr const char* kInaccessibleText =
      " folders could not be read (access denied or removed) and were skipped";
  static constexpr const char* kTooDeepText =
      " folders lie deeper than the system's path length limit and were skipped";

  bool operator==(const RootIndexResult&) const = default;
};

// "RootIndexResult { Indexed = 1, ..., Elapsed = 00:00:01.5000000, ... }"
std::ostream& operator<<(std::ostream& out, const RootIndexResult& result);

}  // namespace Kest::Core::Indexing

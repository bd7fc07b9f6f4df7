#pragma once
// The counts the progress line shows while roots are indexed. One instance
// serves every root of a command; the counters only grow, changed by atomic
// additions from all pipeline tasks and read from any thread.

#include <atomic>
#include <cstdint>

namespace Kest::Core::Indexing {

class IndexProgress {
 public:
  struct Counts {
    int64_t Scanned = 0;
    int64_t Indexed = 0;
    int64_t Unchanged = 0;
    int64_t Skipped = 0;
    int64_t Bytes = 0;

    bool operator==(const Counts&) const = default;
  };

  std::atomic<int64_t> Scanned{0};    // file items walked (folders not counted)
  std::atomic<int64_t> Indexed{0};    // files whose content was written
  std::atomic<int64_t> Unchanged{0};  // content-indexed files found unchanged
  std::atomic<int64_t> Skipped{0};    // files stored, or kept, by name only
  std::atomic<int64_t> Bytes{0};      // listed sizes of the files indexed

  // The five counters read one after another; each read is atomic, the
  // five need not come from one instant.
  Counts Snapshot() const { return {Scanned, Indexed, Unchanged, Skipped, Bytes}; }
};

}  // namespace Kest::Core::Indexing

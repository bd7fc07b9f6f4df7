#pragma once
// What one update did to the files of one volume. The caller owns it; the
// journal applier and the rescans only add to it.

#include <cstdint>

namespace Kest::Core::Update {

struct ChangeCounts {
  int32_t Added = 0;  // files newly recorded
  // Files recorded again (content, size, time or skip reason changed) and
  // unreadable files read successfully at last.
  int32_t Changed = 0;
  // Stored folders moved (one per folder, whatever it holds) and files
  // moved without any other change.
  int32_t Moved = 0;
  int32_t Removed = 0;  // files removed, those of a removed folder included
};

}  // namespace Kest::Core::Update

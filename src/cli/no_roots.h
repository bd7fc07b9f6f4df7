#pragma once
// What the commands say while the index has no root: the failure of one
// that needs a root to work on (search, find; update without an index) and
// the report of one that finds nothing to list or update (roots, update).

namespace Kest::Cli {

inline constexpr const char* kNoRootsFailure =
    "no roots registered yet. Add one with: kest add <path>";
inline constexpr const char* kNoRootsReport =
    "No roots registered yet. Add one with: kest add <path>";

}  // namespace Kest::Cli

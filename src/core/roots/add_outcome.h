#pragma once
// What adding one folder came to.

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "core/indexing/root_index_result.h"

namespace Kest::Core::Roots {

enum class AddStatus : int32_t {
  Indexed = 0,
  AlreadyCovered = 1,
  Failed = 2,
};

struct AddOutcome {
  // The folder exactly as the caller gave it.
  std::string Path;
  AddStatus Status = AddStatus::Failed;
  // Indexed: the root's full path (the normalised folder, or the resumed
  // root's stored path); AlreadyCovered: the covering root's stored path;
  // Failed: the normalised folder (the resumed root's once switched to it).
  std::optional<std::string> Root;
  // None for Indexed; the reason otherwise.
  std::optional<std::string> Message;
  // Indexed only.
  std::optional<Indexing::RootIndexResult> Result;
  // Indexed only: the stored paths of the roots merged into this one, in key order.
  std::optional<std::vector<std::string>> MergedRoots;
  // A root left in state 'indexing' was taken up again.
  bool Resumed = false;
  // Indexed: a change-journal position was taken for the volume; true otherwise.
  bool HasJournal = true;

  bool operator==(const AddOutcome&) const = default;
  // "AddOutcome { Path = ..., Status = Indexed, ..., HasJournal = True }"
  std::string ToString() const;
};

std::ostream& operator<<(std::ostream& out, const AddOutcome& outcome);

}  // namespace Kest::Core::Roots

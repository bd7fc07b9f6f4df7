/*
 * Renders an AddOutcome as one record through Storage::RecordText. The result and the merged-root
 * list are first turned into text, so unset ones stay unset fields.
 */
#include "core/roots/add_outcome.h"

#include <ostream>
#include <sstream>

#include "core/storage/record_text.h"

namespace Kest::Core::Roots {

namespace {

std::string StatusName(AddStatus status) {
  switch (status) {
    case AddStatus::Indexed: return "Indexed";
    case AddStatus::AlreadyCovered: return "AlreadyCovered";
    case AddStatus::Failed: return "Failed";
  }
  // A value outside the three named statuses prints as its number, such as 7.
  return std::to_string(static_cast<int32_t>(status));
}

}  // namespace

std::string AddOutcome::ToString() const {
  std::optional<std::string> result;
  if (Result) {
    std::ostringstream text;
    text << *Result;
    result = text.str();
  }
  std::optional<std::string> merged;
  if (MergedRoots) {
    merged = "[";
    // Example: C:\a\b and C:\a\c give "[C:\a\b, C:\a\c]"; an empty list gives "[]".
    for (size_t i = 0; i < MergedRoots->size(); ++i) *merged += (i ? ", " : "") + (*MergedRoots)[i];
    *merged += "]";
  }
  return Storage::RecordText("AddOutcome")
      .Field("Path", Path)
      .Field("Status", StatusName(Status))
      .Field("Root", Root)
      .Field("Message", Message)
      .Field("Result", result)
      .Field("MergedRoots", merged)
      .Field("Resumed", Resumed)
      .Field("HasJournal", HasJournal)
      .Done();
}

std::ostream& operator<<(std::ostream& out, const AddOutcome& outcome) {
  return out << outcome.ToString();
}

}  // namespace Kest::Core::Roots

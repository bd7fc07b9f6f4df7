/*
 * Renders a RemoveOutcome as one line of text for logs and test failures; ToString builds it field
 * by field with Storage::RecordText, and operator<< only writes that string.
 */
#include "core/roots/remove_outcome.h"

#include <ostream>

#include "core/storage/record_text.h"

namespace Kest::Core::Roots {

namespace {

std::string StatusName(RemoveStatus status) {
  switch (status) {
    case RemoveStatus::Removed: return "Removed";
    case RemoveStatus::NotARoot: return "NotARoot";
  }
  // A value outside both enumerators, which a cast can produce, prints as its number instead.
  return std::to_string(static_cast<int32_t>(status));
}

}  // namespace

std::string RemoveOutcome::ToString() const {
  return Storage::RecordText("RemoveOutcome")
      .Field("Path", Path)
      .Field("Status", StatusName(Status))
      .Field("Root", Root)
      .Field("Message", Message)
      .Field("FilesRemoved", static_cast<int64_t>(FilesRemoved))
      .Done();
}

std::ostream& operator<<(std::ostream& out, const RemoveOutcome& outcome) {
  return out << outcome.ToString();
}

}  // namespace Kest::Core::Roots

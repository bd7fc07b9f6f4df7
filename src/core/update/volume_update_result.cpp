/*
 * Renders a volume's update result as one line of text: the optional journal mode and the notes
 * are turned into text first, the counts into a nested block, and every field goes through the
 * shared record formatter in a fixed order.
 */
#include "core/update/volume_update_result.h"

#include <ostream>

#include "core/storage/record_text.h"

namespace Kest::Core::Update {

namespace {

// Joins the items in brackets with a comma and blank between them: {"a", "b"} gives "[a, b]", an
// empty list gives "[]".
std::string List(const std::vector<std::string>& items) {
  std::string text = "[";
  for (std::size_t i = 0; i < items.size(); ++i) text += (i ? ", " : "") + items[i];
  return text + "]";
}

}  // namespace

std::string VolumeUpdateResult::ToString() const {
  std::optional<std::string> mode;
  if (JournalMode)
    mode = *JournalMode == Windows::JournalAccessMode::Privileged ? "Privileged" : "Unprivileged";
  std::string counts = "ChangeCounts { Added = " + std::to_string(Counts.Added) +
                       ", Changed = " + std::to_string(Counts.Changed) +
                       ", Moved = " + std::to_string(Counts.Moved) +
                       ", Removed = " + std::to_string(Counts.Removed) + " }";
  // Left unset for an unavailable volume, so it differs from a volume with no notes, which passes
  // "[]".
  std::optional<std::string> notes;
  if (Notes) notes = List(*Notes);
  return Storage::RecordText("VolumeUpdateResult")
      .Field("MountPoint", MountPoint)
      .Field("JournalMode", mode)
      .Field("RescanReason", RescanReason)
      .Field("Counts", counts)
      .Field("Elapsed", Elapsed)
      .Field("Warnings", List(Warnings))
      .Field("Notes", notes)
      .Field("Unavailable", Unavailable)
      .Done();
}

std::ostream& operator<<(std::ostream& out, const VolumeUpdateResult& result) {
  return out << result.ToString();
}

}  // namespace Kest::Core::Update

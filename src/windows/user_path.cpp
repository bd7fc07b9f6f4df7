/*
 * Reads and edits the user's PATH through a Store, one place at a time. Add and Remove send an
 * edit through Change. Change reads every place and writes back only the places the edit altered.
 * It hands each failure to a Failures, so one failing place does not stop the rest. The collected
 * failures are raised only after the Store's Record or Recall has also run.
 */
#include "windows/user_path.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "base/errors.h"
#include "windows/blank_trim.h"
#include "windows/system_error.h"

namespace Kest::Windows {

std::vector<std::string> UserPath::Split(std::string_view text, char separator) {
  std::vector<std::string> entries;
  size_t start = 0;
  // Going up to start == size visits the piece after a trailing separator: "a;;b;" gives pieces
  // "a", "", "b", "" and entries a and b; an empty text gives none.
  while (start <= text.size()) {
    size_t end = std::min(text.find(separator, start), text.size());
    std::string_view piece = TrimBlanks(text.substr(start, end - start));
    if (!piece.empty()) entries.emplace_back(piece);
    start = end + 1;
  }
  return entries;
}

UserPath::UserPath(std::unique_ptr<Store> store) : store_(std::move(store)) {}
UserPath::UserPath(UserPath&&) noexcept = default;
UserPath& UserPath::operator=(UserPath&&) noexcept = default;
UserPath::~UserPath() = default;

bool UserPath::Contains(const std::string& folder) const {
  // Needs a match in every place; a store with no place counts as containing the folder.
  for (size_t place = 0; place < store_->PlaceCount(); ++place) {
    auto entries = store_->Read(place).Entries;
    if (std::none_of(entries.begin(), entries.end(),
                     [&](const auto& e) { return Same(e, folder); })) {
      return false;
    }
  }
  return true;
}

bool UserPath::CanHold(std::string_view folder) {
  return folder.find(Separator) == std::string_view::npos;
}

// A place that fails keeps no other from its change: one run does all it
// can, and the failures, each naming its place, are raised together at the end.
class UserPath::Failures {
 public:
  void Run(const std::function<void()>& step) {
    try {
      step();
    } catch (const SystemError& error) {
      // Later failures are appended to the first's message after "; ", and the first's code is
      // kept. Errors that are not SystemErrors pass through at once.
      failure_ = failure_ ? SystemError(failure_->Code(),
                                        std::string(failure_->what()) + "; " + error.what())
                          : error;
    }
  }
  void Raise() const {
    if (failure_) throw *failure_;
  }

 private:
  std::optional<SystemError> failure_;
};

bool UserPath::Change(const std::function<bool(std::vector<std::string>&)>& edit,
                      Failures& failures) {
  bool changed = false;
  for (size_t place = 0; place < store_->PlaceCount(); ++place) {
    failures.Run([&] {
      Store::Value value = store_->Read(place);
      if (!edit(value.Entries)) return;
      store_->Write(place, value.Entries, value.Kind);
      changed = true;
    });
  }
  return changed;
}

bool UserPath::Add(const std::string& folder) {
  if (!CanHold(folder)) {
    throw Core::InvalidOperationError("PATH separates its folders with \"" +
                                      std::string(1, Separator) + "\" and the path holds one");
  }
  Failures failures;
  const bool changed = Change(
      [&](std::vector<std::string>& entries) {
        if (std::any_of(entries.begin(), entries.end(),
                        [&](const auto& e) { return Same(e, folder); })) {
          return false;
        }
        entries.push_back(folder);
        return true;
      },
      failures);
  // Record runs after the places are written, also when some of them failed.
  failures.Run([&] { store_->Record(folder); });
  failures.Raise();
  return changed;
}

bool UserPath::Remove(const std::string& folder) {
  Failures failures;
  // Recall comes before Change so that the places listed by an earlier Add are among those Change
  // walks.
  failures.Run([&] { store_->Recall(folder); });
  const bool changed = Change(
      [&](std::vector<std::string>& entries) {
        return std::erase_if(entries, [&](const auto& e) { return Same(e, folder); }) > 0;
      },
      failures);
  failures.Raise();
  return changed;
}

}  // namespace Kest::Windows

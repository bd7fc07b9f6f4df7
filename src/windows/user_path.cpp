#include "windows/user_path.h"

#include <algorithm>
#include <utility>

#include "windows/blank_trim.h"

namespace Kest::Windows {

std::vector<std::string> UserPath::Split(std::string_view text, char separator) {
  std::vector<std::string> entries;
  size_t start = 0;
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
  for (size_t place = 0; place < store_->PlaceCount(); ++place) {
    auto entries = store_->Read(place).Entries;
    if (std::none_of(entries.begin(), entries.end(),
                     [&](const auto& e) { return Same(e, folder); })) {
      return false;
    }
  }
  return true;
}

bool UserPath::Add(const std::string& folder) {
  bool changed = false;
  for (size_t place = 0; place < store_->PlaceCount(); ++place) {
    Store::Value value = store_->Read(place);
    auto& entries = value.Entries;
    if (std::any_of(entries.begin(), entries.end(),
                    [&](const auto& e) { return Same(e, folder); })) {
      continue;
    }
    entries.push_back(folder);
    store_->Write(place, entries, value.Kind);
    changed = true;
  }
  return changed;
}

bool UserPath::Remove(const std::string& folder) {
  bool changed = false;
  for (size_t place = 0; place < store_->PlaceCount(); ++place) {
    Store::Value value = store_->Read(place);
    auto dropped = std::erase_if(value.Entries, [&](const auto& e) { return Same(e, folder); });
    if (dropped == 0) continue;
    store_->Write(place, value.Entries, value.Kind);
    changed = true;
  }
  return changed;
}

}  // namespace Kest::Windows

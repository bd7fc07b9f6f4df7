#pragma once
// The walk of one folder tree as a lazy sequence of WalkItems: work happens
// only when the consumer asks for the next item. An explicit stack of
// pending folders, each with the ignore chain of its parent, replaces
// recursion; only that stack and the current folder's listing are held.
//
// Order: a folder's DirectoryItem, then its files in listing order, then its
// subfolders depth first, the one listed last first. Hidden, system and
// link entries yield nothing; excluded and ignored folders are not entered.
// The root itself is walked whatever its name and attributes. A folder that
// cannot be identified or listed is counted and left out with its subtree.

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "core/ignore/ignore_stack.h"
#include "core/indexing/indexing_options.h"
#include "core/indexing/walk_item.h"
#include "windows/directory_listing.h"

namespace Kest::Core::Indexing {

class Walker {
 public:
  using Entry = Windows::DirectoryEntry;
  class Sequence;

  explicit Walker(const IndexingOptions& options) : Options(options) {}

  // The walk of root (a full path). parent_rules is the ignore chain of the
  // root's parent; none asks IgnoreStack::ForRootParent. The walker must
  // outlive the sequence.
  Sequence Walk(std::string root, std::stop_token token,
                Ignore::IgnoreStack::Ptr parent_rules = nullptr);

  // The folder's direct entries; SystemError when it cannot be listed.
  static std::vector<Entry> List(const std::string& folder);

  // Folders whose identification or listing failed, so far, other than
  // for the length of their paths.
  int32_t InaccessibleDirectories() const { return inaccessible_directories_; }
  // Folders left out because their paths are longer than the system allows.
  int32_t TooDeepDirectories() const { return too_deep_directories_; }

  const IndexingOptions& Options;

 private:
  int32_t inaccessible_directories_ = 0;
  int32_t too_deep_directories_ = 0;
};

class Walker::Sequence {
 public:
  class Iterator;

  // The next item, none at the end. Throws OperationCanceledError when the
  // token is cancelled (checked once per folder), and what IgnoreStack
  // throws for a rule file it cannot use.
  std::optional<WalkItem> Next();

  Iterator begin();
  std::default_sentinel_t end() { return {}; }

 private:
  friend class Walker;
  struct Pending {
    std::string Folder;
    Ignore::IgnoreStack::Ptr ParentRules;  // none for a root that asks ForRootParent
  };

  Sequence(Walker& walker, std::string root, std::stop_token token,
           Ignore::IgnoreStack::Ptr parent_rules);

  // The item for one entry of the current folder, none when it yields none.
  std::optional<WalkItem> Visit(const Entry& entry);

  Walker& walker_;
  std::stop_token token_;
  std::vector<Pending> pending_;
  std::vector<Entry> entries_;  // the current folder's listing
  std::size_t next_entry_ = 0;
  Ignore::IgnoreStack::Ptr rules_;  // the chain in force inside the current folder
};

// Single-pass: the items of a range-for over the sequence.
class Walker::Sequence::Iterator {
 public:
  using value_type = WalkItem;
  using difference_type = std::ptrdiff_t;

  explicit Iterator(Sequence* sequence) : sequence_(sequence), current_(sequence->Next()) {}

  const WalkItem& operator*() const { return *current_; }
  Iterator& operator++() {
    current_ = sequence_->Next();
    return *this;
  }
  void operator++(int) { ++*this; }
  bool operator==(std::default_sentinel_t) const { return !current_; }

 private:
  Sequence* sequence_;
  std::optional<WalkItem> current_;
};

inline Walker::Sequence::Iterator Walker::Sequence::begin() { return Iterator(this); }

}  // namespace Kest::Core::Indexing

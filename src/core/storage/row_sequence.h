#pragma once
// A lazy sequence of query results, as a C++20 input range:
//
//   for (const std::string& path : reader.CandidatePaths(match)) ...
//
// Making the sequence runs nothing. Each begin() starts a new run of the
// query from the start, whose statement is prepared when the first element
// is asked for (the first comparison with end() or dereference) and which
// steps one row per further element. Leaving the loop early, or dropping
// the iterator, finalises the statement; so does reaching the end.

#include <cstddef>
#include <iterator>
#include <memory>
#include <optional>

#include "core/storage/statement_cursor.h"

namespace Kest::Core::Storage {

template <typename T>
class RowSequence {
 public:
  // Turns the current row into an element.
  using Read = T (*)(const SqliteStatement& row);

  RowSequence(std::weak_ptr<CursorConnection> connection, StatementCursor::Prepare prepare,
              Read read)
      : connection_(std::move(connection)), prepare_(std::move(prepare)), read_(read) {}

  class Iterator {
   public:
    using iterator_concept = std::input_iterator_tag;
    using value_type = T;
    using difference_type = std::ptrdiff_t;

    Iterator() = default;

    const T& operator*() const {
      Fetch();
      return *current_;
    }
    const T* operator->() const { return &**this; }
    Iterator& operator++() {
      Fetch();  // an element skipped unseen still costs its step
      current_.reset();
      fetched_ = false;
      return *this;
    }
    void operator++(int) { ++*this; }
    friend bool operator==(const Iterator& it, std::default_sentinel_t) {
      it.Fetch();
      return !it.current_;
    }

   private:
    friend class RowSequence;
    Iterator(std::unique_ptr<StatementCursor> cursor, Read read)
        : cursor_(std::move(cursor)), read_(read) {}

    void Fetch() const {
      if (fetched_ || !cursor_) return;
      fetched_ = true;
      if (cursor_->Next()) current_ = read_(cursor_->Row());
    }

    std::unique_ptr<StatementCursor> cursor_;
    Read read_ = nullptr;
    mutable std::optional<T> current_;
    mutable bool fetched_ = false;
  };

  static_assert(std::input_iterator<Iterator>);
  static_assert(std::sentinel_for<std::default_sentinel_t, Iterator>);

  Iterator begin() const {
    return Iterator(std::make_unique<StatementCursor>(connection_, prepare_), read_);
  }
  std::default_sentinel_t end() const { return {}; }

 private:
  std::weak_ptr<CursorConnection> connection_;
  StatementCursor::Prepare prepare_;
  Read read_;
};

}  // namespace Kest::Core::Storage

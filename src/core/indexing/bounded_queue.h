#pragma once
// A bounded blocking queue joining the tasks of the indexing pipeline. A
// full queue makes its writers wait for room, an empty one its readers wait
// for items; nothing is dropped while the queue is open. Every wait ends
// when the caller's token is cancelled (OperationCanceledError) or the
// queue is closed, so no task can be left waiting on one that has ended.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <stop_token>

#include "base/errors.h"

namespace Kest::Core::Indexing {

template <typename T>
class BoundedQueue {
 public:
  explicit BoundedQueue(std::size_t capacity) : capacity_(capacity) {}

  // Adds the item once there is room. False, with the item dropped, when
  // the queue has been closed: nobody will take it.
  bool Push(T item, std::stop_token token) {
    std::unique_lock lock(mutex_);
    Wait(room_, lock, token, [&] { return closed_ || items_.size() < capacity_; });
    if (closed_) return false;
    items_.push_back(std::move(item));
    lock.unlock();
    ready_.notify_one();
    return true;
  }

  // The oldest item, once there is one; none when the queue is closed and
  // every item has been taken.
  std::optional<T> Pop(std::stop_token token) {
    std::unique_lock lock(mutex_);
    Wait(ready_, lock, token, [&] { return closed_ || !items_.empty(); });
    if (items_.empty()) return std::nullopt;
    std::optional<T> item(std::move(items_.front()));
    items_.pop_front();
    lock.unlock();
    room_.notify_one();
    return item;
  }

  // No more items: readers drain what is queued, writers are refused.
  void Close() {
    {
      std::lock_guard lock(mutex_);
      closed_ = true;
    }
    room_.notify_all();
    ready_.notify_all();
  }

 private:
  // Waits in bounded steps, looking at the token after each: a lost wake-up
  // (seen with mingw's threads under Wine) then costs one step, never a
  // hang. No stop callback wakes the wait: unregistering one while another
  // thread runs it blocks on a semaphore whose wake-up Wine can lose too.
  template <typename Ready>
  static void Wait(std::condition_variable& condition, std::unique_lock<std::mutex>& lock,
                   const std::stop_token& token, Ready ready) {
    while (!token.stop_requested() && !ready()) {
      condition.wait_for(lock, std::chrono::milliseconds(20));
    }
    if (token.stop_requested()) throw OperationCanceledError();
  }

  const std::size_t capacity_;
  std::mutex mutex_;
  std::condition_variable room_;
  std::condition_variable ready_;
  std::deque<T> items_;
  bool closed_ = false;
};

}  // namespace Kest::Core::Indexing

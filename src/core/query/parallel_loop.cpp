#include "core/query/parallel_loop.h"

#include <algorithm>
#include <atomic>
#include <exception>

#include "core/errors.h"

namespace Kest::Core::Query {

struct ParallelLoop::Loop {
  Loop(std::size_t positions, const std::function<void(std::size_t)>& work, std::stop_token stop)
      : count(positions), body(work), token(std::move(stop)) {}

  std::size_t count;
  const std::function<void(std::size_t)>& body;
  std::stop_token token;
  std::atomic<std::size_t> next{0};
  std::atomic<bool> failed{false};
  std::mutex error_mutex;
  std::exception_ptr error;
};

int ParallelLoop::DefaultParallelism() {
  return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

ParallelLoop::ParallelLoop(int parallelism) {
  for (int i = 1; i < parallelism; ++i) {
    workers_.emplace_back([this](std::stop_token stop) { Work(stop); });
  }
}

ParallelLoop::~ParallelLoop() {
  for (std::jthread& worker : workers_) worker.request_stop();
  started_.notify_all();
  // The jthreads join as the vector goes.
}

void ParallelLoop::For(std::size_t count, std::stop_token token,
                       const std::function<void(std::size_t)>& body) {
  Loop loop{count, body, std::move(token)};
  // A single position is not worth waking the workers for.
  if (count > 1 && !workers_.empty()) {
    {
      std::lock_guard lock(mutex_);
      loop_ = &loop;
      ++generation_;
      working_ = workers_.size();
    }
    started_.notify_all();
  }
  RunPositions(loop);
  {
    std::unique_lock lock(mutex_);
    finished_.wait(lock, [this] { return working_ == 0; });
    loop_ = nullptr;
  }
  if (loop.error) std::rethrow_exception(loop.error);
  if (loop.token.stop_requested()) throw OperationCanceledError();
}

void ParallelLoop::RunPositions(Loop& loop) {
  while (!loop.failed.load(std::memory_order_relaxed) && !loop.token.stop_requested()) {
    std::size_t position = loop.next.fetch_add(1, std::memory_order_relaxed);
    if (position >= loop.count) return;
    try {
      loop.body(position);
    } catch (...) {
      std::lock_guard lock(loop.error_mutex);
      if (!loop.error) loop.error = std::current_exception();
      loop.failed.store(true, std::memory_order_relaxed);
    }
  }
}

void ParallelLoop::Work(std::stop_token stop) {
  uint64_t seen = 0;
  std::unique_lock lock(mutex_);
  for (;;) {
    if (!started_.wait(lock, stop, [&] { return generation_ != seen; })) return;
    seen = generation_;
    Loop* loop = loop_;
    lock.unlock();
    RunPositions(*loop);
    lock.lock();
    if (--working_ == 0) finished_.notify_one();
  }
}

}  // namespace Kest::Core::Query

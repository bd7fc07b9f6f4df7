/*
 * Runs a body over positions 0 to count - 1 on the calling thread plus short-lived helper threads.
 * Positions are handed out through one shared atomic counter in the Loop. The first exception a
 * body throws, or a stop request, ends the handing out. For rethrows after every thread has
 * finished.
 */
#include "core/query/parallel_loop.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "core/errors.h"

namespace Kest::Core::Query {

struct ParallelLoop::Loop {
  Loop(std::size_t positions, const std::function<void(std::size_t)>& work, std::stop_token stop)
      : count(positions), body(work), token(std::move(stop)) {}

  std::size_t count;
  // A reference to the caller's function, valid only while For is running.
  const std::function<void(std::size_t)>& body;
  std::stop_token token;
  // The next position to hand out. Fetches may run past count; each thread returns on the first
  // position that is too large.
  std::atomic<std::size_t> next{0};
  std::atomic<bool> failed{false};
  std::mutex error_mutex;
  std::exception_ptr error;
};

int ParallelLoop::DefaultParallelism() {
  return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

ParallelLoop::ParallelLoop(int parallelism) : parallelism_(std::max(1, parallelism)) {}

void ParallelLoop::For(std::size_t count, std::stop_token token,
                       const std::function<void(std::size_t)>& body) {
  Loop loop{count, body, std::move(token)};
  {
    std::vector<std::jthread> helpers;
    // Never more threads than positions: parallelism 8 with count 3 starts 2 helpers, and the
    // caller is the third thread.
    const std::size_t wanted = std::min(static_cast<std::size_t>(parallelism_), count);
    for (std::size_t i = 1; i < wanted; ++i) helpers.emplace_back([&loop] { RunPositions(loop); });
    RunPositions(loop);
    // The helpers join here, before the loop's results are read.
  }
  // A body failure takes precedence over a stop that was requested at the same time.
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
      // Only the first exception is kept, and later ones are dropped. The mutex makes the test and
      // the store one step.
      if (!loop.error) loop.error = std::current_exception();
      loop.failed.store(true, std::memory_order_relaxed);
    }
  }
}

}  // namespace Kest::Core::Query

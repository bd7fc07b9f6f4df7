#pragma once
// A fixed set of worker threads that run one loop at a time over the
// positions 0 to n - 1, the calling thread joining in. The threads are made
// once, with the loop object, and end with it.
//
// A loop returns only when every position that was started is done, so the
// caller sees everything the positions wrote. Once the token is cancelled
// or a position has failed, no further position starts; the loop then
// raises the first failure, else OperationCanceledError.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <stop_token>
#include <thread>
#include <vector>

namespace Kest::Core::Query {

class ParallelLoop {
 public:
  // Threads in all, the caller included: the processors by default.
  static int DefaultParallelism();

  explicit ParallelLoop(int parallelism = DefaultParallelism());
  ParallelLoop(const ParallelLoop&) = delete;
  ParallelLoop& operator=(const ParallelLoop&) = delete;
  ~ParallelLoop();

  // Calls body(i) once for each position i. One loop at a time: For is not
  // reentrant and is called from one thread.
  void For(std::size_t count, std::stop_token token,
           const std::function<void(std::size_t)>& body);

 private:
  struct Loop;

  void Work(std::stop_token stop);
  static void RunPositions(Loop& loop);

  std::mutex mutex_;
  std::condition_variable_any started_;
  std::condition_variable finished_;
  Loop* loop_ = nullptr;      // the running loop, while workers may join it
  uint64_t generation_ = 0;   // raised by every loop, so a worker joins each once
  std::size_t working_ = 0;   // workers still inside the running loop
  std::vector<std::jthread> workers_;
};

}  // namespace Kest::Core::Query

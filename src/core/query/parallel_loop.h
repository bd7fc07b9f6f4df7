#pragma once
// Runs one loop at a time over the positions 0 to n - 1 on up to a fixed
// number of threads, the calling thread joining in.
//
// A loop returns only when every position that was started is done, so the
// caller sees everything the positions wrote. Once the token is cancelled
// or a position has failed, no further position starts; the loop then
// raises the first failure, else OperationCanceledError.
//
// The helper threads live for one loop: a loop over a batch of files costs
// far more than starting them, and nothing waits between loops, so no
// wake-up can be missed (mingw's condition variables under Wine lost one).

#include <cstddef>
#include <functional>
#include <stop_token>

namespace Kest::Core::Query {

class ParallelLoop {
 public:
  // Threads in all, the caller included: the processors by default.
  static int DefaultParallelism();

  explicit ParallelLoop(int parallelism = DefaultParallelism());

  // Calls body(i) once for each position i. Called from one thread at a time.
  void For(std::size_t count, std::stop_token token,
           const std::function<void(std::size_t)>& body);

 private:
  struct Loop;
  static void RunPositions(Loop& loop);

  int parallelism_;
};

}  // namespace Kest::Core::Query

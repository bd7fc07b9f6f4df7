#include "core/query/parallel_loop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

#include "core/errors.h"

namespace Kest::Core::Query {
namespace {

TEST(ParallelLoop, RunsEveryPositionOnceInEveryLoop) {
  for (int parallelism : {1, 4}) {
    ParallelLoop loop(parallelism);
    // Many short loops on the same workers: a worker that joined a loop twice,
    // or one the caller did not wait for, shows as a count other than 1.
    for (std::size_t count : {0u, 1u, 2u, 7u, 300u, 0u, 5000u}) {
      std::vector<std::atomic<int>> runs(count);
      loop.For(count, {}, [&](std::size_t i) { runs[i].fetch_add(1); });
      for (std::size_t i = 0; i < count; ++i) ASSERT_EQ(runs[i].load(), 1) << count << " " << i;
    }
  }
}

TEST(ParallelLoop, RaisesTheFailureOnceTheRunningPositionsAreDone) {
  ParallelLoop loop(4);
  std::atomic<int> running{0};
  std::atomic<int> after_failure{0};
  std::atomic<bool> failed{false};
  EXPECT_THROW(loop.For(10000, {},
                        [&](std::size_t i) {
                          ++running;
                          if (failed) ++after_failure;
                          if (i == 10) {
                            failed = true;
                            throw std::runtime_error("position 10");
                          }
                          std::this_thread::sleep_for(std::chrono::microseconds(100));
                          --running;
                        }),
               std::runtime_error);
  EXPECT_EQ(running.load(), 1);  // only the failed position never finished
  // Positions start until the failure is recorded (raising takes a while);
  // far from all of them do.
  EXPECT_LT(after_failure.load(), 2000);
  // The loop is usable afterwards.
  std::atomic<int> runs{0};
  loop.For(100, {}, [&](std::size_t) { ++runs; });
  EXPECT_EQ(runs.load(), 100);
}

TEST(ParallelLoop, CancellationStopsStartingPositions) {
  ParallelLoop loop(4);
  std::stop_source stop;
  std::atomic<int> runs{0};
  EXPECT_THROW(loop.For(100000, stop.get_token(),
                        [&](std::size_t i) {
                          ++runs;
                          if (i == 50) stop.request_stop();
                        }),
               OperationCanceledError);
  EXPECT_LT(runs.load(), 1000);
}

}  // namespace
}  // namespace Kest::Core::Query

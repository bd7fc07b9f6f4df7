#include "core/storage/file_change_watch.h"

#include <algorithm>
#include <thread>

namespace Kest::Core::Storage {

FileChangeWatch FileChangeWatch::Start(const std::string& path) {
  using std::chrono::nanoseconds;
  std::optional<Windows::FileSystem::FileState> state;
  // A few rounds at most: a file written again and again meanwhile is
  // watched from the last state taken, which a write within the same clock
  // step may leave as it was.
  for (int round = 0; round < 4; ++round) {
    state = Windows::FileSystem::StateOf(path);
    if (!state) break;
    nanoseconds last(std::max(state->WrittenAt, state->ChangedAt));
    nanoseconds now = std::chrono::system_clock::now().time_since_epoch();
    nanoseconds age = now - last;
    if (age >= kClockStep) break;
    // A time ahead of the clock (a clock set back) is waited for one step at most.
    std::this_thread::sleep_for(std::min<nanoseconds>(kClockStep - age, kClockStep));
  }
  return FileChangeWatch(path, state);
}

bool FileChangeWatch::Changed() const {
  if (stopped_changed_) return *stopped_changed_;
  return !start_ || Windows::FileSystem::StateOf(path_) != start_;
}

void FileChangeWatch::Stop() {
  if (!stopped_changed_) stopped_changed_ = Changed();
}

}  // namespace Kest::Core::Storage

#include "cli/schedule_pause.h"

#include <cstdlib>

#include "cli/report.h"
#include "cli/schedule_command.h"

namespace Kest::Cli {

namespace {

int ExitCodeOf(Windows::CancelSignal signal) {
  switch (signal) {
    case Windows::CancelSignal::Interrupt: return ExitCode::Interrupted;
    case Windows::CancelSignal::Hangup: return ExitCode::HungUp;
    case Windows::CancelSignal::Shutdown: break;
  }
  return ExitCode::Terminated;
}

}  // namespace

SchedulePause::SchedulePause() {
  // In place before the task is paused: an event during the pause itself
  // waits for its verdict below.
  signals_.emplace(
      [this](Windows::CancelSignal signal) {
        std::lock_guard lock(mutex_);
        try {
          if (paused_) ScheduleCommand::Resume();
        } catch (...) {
          // Ending the process is what the user asked for.
        }
        std::_Exit(ExitCodeOf(signal));
      },
      true);
  std::lock_guard lock(mutex_);
  paused_ = ScheduleCommand::Pause();
}

void SchedulePause::End() {
  if (!signals_) return;
  {
    std::lock_guard lock(mutex_);
    // A resume cut short by an event leaves the task to that event's callback.
    if (paused_ && ScheduleCommand::Resume()) paused_ = false;
  }
  signals_.reset();
}

}  // namespace Kest::Cli

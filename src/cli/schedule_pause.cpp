#include "cli/schedule_pause.h"

#include "cli/schedule_command.h"

namespace Kest::Cli {

SchedulePause::SchedulePause() {
  // In place before the task is paused: an event during the pause itself
  // waits for its verdict.
  barrier_.emplace([this] {
    if (paused_) ScheduleCommand::Resume();
  });
  barrier_->Run([this] { paused_ = ScheduleCommand::Pause(); });
}

void SchedulePause::End() {
  if (!barrier_) return;
  // An event that came meanwhile tries again when this resume failed.
  barrier_->Run([this] {
    if (paused_ && ScheduleCommand::Resume()) paused_ = false;
  });
  barrier_.reset();
}

}  // namespace Kest::Cli

#pragma once
// The scheduled update paused while install replaces the program. Ctrl+C,
// the shutdown notification or a hangup that came meanwhile would end the
// process with the task still disabled, and no later run would know it was
// not the user's doing. So while the pause lasts, each of them waits for a
// pause or resume under way to finish (see SignalBarrier), then turns the
// task back on and ends the process as it would have (exit code 130, 143 or
// 129), wherever the install stands: the installer leaves a state the next
// install clears.

#include <optional>

#include "cli/signal_barrier.h"

namespace Kest::Cli {

class SchedulePause {
 public:
  // Pauses the task (ScheduleCommand::Pause).
  SchedulePause();
  SchedulePause(const SchedulePause&) = delete;
  SchedulePause& operator=(const SchedulePause&) = delete;

  // Resumes the task when this paused it (ScheduleCommand::Resume); from
  // then on the events have the system's default handling again. Only the
  // first call does anything.
  void End();

 private:
  // Whether the task is paused and not yet resumed; read and written only
  // within the barrier's steps and its exit.
  bool paused_ = false;
  // Declared last: gone, with its callback, before the rest.
  std::optional<SignalBarrier> barrier_;
};

}  // namespace Kest::Cli

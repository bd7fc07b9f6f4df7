#pragma once
// Ctrl+C, the shutdown notification and a hangup held off while the
// scheduled task is being changed. The tool that changes it runs out of the
// terminal's reach (ProcessRunner) and finishes its work; were this process
// to end meanwhile, the steps after it would be left undone. While an
// instance lives, each of the three events waits for the step under way to
// return, then runs `before_exit` and ends the process as the event would
// have (exit code 130, 143 or 129) without waiting for the rest of the
// command. There is no time limit: a tool bounds its own waits.

#include <functional>
#include <mutex>

#include "windows/cancel_signals.h"

namespace Kest::Cli {

class SignalBarrier {
 public:
  explicit SignalBarrier(std::function<void()> before_exit = {});
  SignalBarrier(const SignalBarrier&) = delete;
  SignalBarrier& operator=(const SignalBarrier&) = delete;

  // Runs the step with the events held until it returns or throws.
  template <typename Step>
  decltype(auto) Run(Step&& step) {
    std::lock_guard lock(mutex_);
    return step();
  }

 private:
  std::mutex mutex_;
  std::function<void()> before_exit_;
  // Declared last: gone, with its callback, before the rest. Its
  // destruction gives the events their default handling again; one that
  // came before ends the process then.
  Windows::CancelSignals signals_;
};

}  // namespace Kest::Cli

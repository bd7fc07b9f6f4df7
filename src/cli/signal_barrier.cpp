/*
 * Maps each cancel signal to an exit code and installs a handler that takes the barrier's mutex.
 * It therefore waits for a Run step to return, then runs before_exit, swallowing any exception,
 * and ends the process with _Exit.
 */
#include "cli/signal_barrier.h"

#include <cstdlib>

#include "cli/report.h"

namespace Kest::Cli {

namespace {

int ExitCodeOf(Windows::CancelSignal signal) {
  switch (signal) {
    case Windows::CancelSignal::Interrupt: return ExitCode::Interrupted;
    case Windows::CancelSignal::Hangup: return ExitCode::HungUp;
    case Windows::CancelSignal::Shutdown: break;
  }
  // Shutdown, and any other value, ends with Terminated.
  return ExitCode::Terminated;
}

}  // namespace

SignalBarrier::SignalBarrier(std::function<void()> before_exit)
    : before_exit_(std::move(before_exit)),
      signals_(
          [this](Windows::CancelSignal signal) {
            std::lock_guard lock(mutex_);
            try {
              if (before_exit_) before_exit_();
            } catch (...) {
              // Ending the process is what the user asked for.
            }
            std::_Exit(ExitCodeOf(signal));
          },
          true) {}

}  // namespace Kest::Cli

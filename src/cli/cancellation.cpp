#include "cli/cancellation.h"

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <exception>
#include <mutex>

#include "base/errors.h"
#include "cli/report.h"
#include "windows/cancel_signals.h"

namespace Kest::Cli {

namespace {

constexpr std::chrono::seconds kGracePeriod{2};

int ExitCodeOf(Windows::CancelSignal signal) {
  return signal == Windows::CancelSignal::Interrupt ? ExitCode::Interrupted : ExitCode::Terminated;
}

// Set once the action has returned or thrown.
class Completion {
 public:
  void Set() {
    std::lock_guard lock(mutex_);
    done_ = true;
    changed_.notify_all();
  }
  bool WaitFor(std::chrono::steady_clock::duration timeout) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [this] { return done_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool done_ = false;
};

}  // namespace

int RunCancellable(const CancellableAction& action) {
  std::stop_source source;
  Completion completion;
  // The callback runs on its own thread, so the grace period holds even
  // while the action never looks at its token.
  Windows::CancelSignals signals([&](Windows::CancelSignal signal) {
    source.request_stop();
    if (!completion.WaitFor(kGracePeriod)) std::_Exit(ExitCodeOf(signal));
  });
  // Declared after `signals`, so completion is set before the handler goes,
  // also when the action throws.
  struct SetOnExit {
    Completion& completion;
    ~SetOnExit() { completion.Set(); }
  } set_on_exit{completion};
  try {
    return action(source.get_token());
  } catch (const Core::OperationCanceledError&) {
    if (source.stop_requested()) throw;
    // Nothing asked the work to stop, so this is a fault, not a cancellation:
    // it must not end the command as silently as one.
    std::throw_with_nested(
        Core::InvalidOperationError("the work stopped as if cancelled, but nothing cancelled it"));
  }
}

}  // namespace Kest::Cli

#pragma once
// Ctrl+C and the system's shutdown notification as events a running command
// can react to, in place of the system ending the process at once; when
// asked for, also the loss of the terminal.
// Windows: the console's CTRL_C_EVENT and CTRL_SHUTDOWN_EVENT (CTRL_CLOSE_EVENT).
// POSIX: SIGINT and SIGTERM (SIGHUP).

#include <functional>
#include <memory>

namespace Kest::Windows {

enum class CancelSignal {
  Interrupt,  // Ctrl+C, SIGINT
  Shutdown,   // the shutdown notification, SIGTERM
  Hangup,     // the terminal or console went away, SIGHUP
};

// While an instance lives, the two events (three with `hangup`) no longer
// end the process: each one calls `on_signal` on a thread of its own, never
// in signal context, so the callback may lock, wait and end the process.
// Other console events keep the system's default handling. Windows ends the
// process once the callback for a closed console returns. Destruction restores the default
// handling and waits for a callback in progress to return. At most one
// instance exists at a time.
class CancelSignals {
 public:
  explicit CancelSignals(std::function<void(CancelSignal)> on_signal, bool hangup = false);
  ~CancelSignals();
  CancelSignals(const CancelSignals&) = delete;
  CancelSignals& operator=(const CancelSignals&) = delete;

  // Whether any of the events has come since the current instance was made. Set
  // where the event is received (POSIX: in the signal handler, on the thread
  // it interrupted), before `on_signal` runs on its own thread, which on a
  // busy machine can be milliseconds later: output that must not outlast
  // Ctrl+C by more than a line looks here as well.
  static bool Received();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace Kest::Windows

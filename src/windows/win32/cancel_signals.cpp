#include "windows/cancel_signals.h"

#include <windows.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace Kest::Windows {

namespace {

// The console calls the handler on a thread it creates for each event, so
// the instance is reached through process-wide state: the current callback
// and the number of handler calls still inside it.
std::mutex mutex;
std::condition_variable idle;
std::function<void(CancelSignal)>* current = nullptr;
bool hangup_wanted = false;
int in_flight = 0;
std::atomic<bool> received{false};

BOOL WINAPI OnConsoleEvent(DWORD event) {
  CancelSignal signal;
  if (event == CTRL_C_EVENT) {
    signal = CancelSignal::Interrupt;
  } else if (event == CTRL_SHUTDOWN_EVENT) {
    signal = CancelSignal::Shutdown;
  } else if (event == CTRL_CLOSE_EVENT) {
    signal = CancelSignal::Hangup;
  } else {
    return FALSE;
  }
  std::unique_lock lock(mutex);
  if (current == nullptr || (signal == CancelSignal::Hangup && !hangup_wanted)) return FALSE;
  received.store(true, std::memory_order_relaxed);
  auto* on_signal = current;
  ++in_flight;
  lock.unlock();
  // After a shutdown or close event the system ends the process once this returns;
  // the callback decides how long that waits.
  (*on_signal)(signal);
  lock.lock();
  --in_flight;
  idle.notify_all();
  return TRUE;
}

}  // namespace

struct CancelSignals::State {
  std::function<void(CancelSignal)> on_signal;
};

CancelSignals::CancelSignals(std::function<void(CancelSignal)> on_signal, bool hangup)
    : state_(std::make_unique<State>()) {
  state_->on_signal = std::move(on_signal);
  {
    std::lock_guard lock(mutex);
    current = &state_->on_signal;
    hangup_wanted = hangup;
    received.store(false, std::memory_order_relaxed);
  }
  SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

bool CancelSignals::Received() { return received.load(std::memory_order_relaxed); }

CancelSignals::~CancelSignals() {
  SetConsoleCtrlHandler(OnConsoleEvent, FALSE);
  std::unique_lock lock(mutex);
  current = nullptr;
  idle.wait(lock, [] { return in_flight == 0; });
}

}  // namespace Kest::Windows

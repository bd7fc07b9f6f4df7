#include "windows/cancel_signals.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

namespace Kest::Windows {

namespace {

// The self-pipe: the signal handler writes the signal number, the watcher
// thread reads it. Created once and never closed, because a handler running
// on another thread may still write after an instance has gone.
int pipe_fds[2] = {-1, -1};
std::once_flag pipe_once;

constexpr unsigned char kStopWatcher = 0;

// Lock-free, so the handler may set it.
std::atomic<bool> received{false};
static_assert(std::atomic<bool>::is_always_lock_free);

void OnSignal(int number) {
  received.store(true, std::memory_order_relaxed);
  int saved_errno = errno;
  auto byte = static_cast<unsigned char>(number);
  // Non-blocking: when the pipe is full the signal is already pending there.
  [[maybe_unused]] ssize_t written = write(pipe_fds[1], &byte, 1);
  errno = saved_errno;
}

void OpenPipe() {
  if (pipe(pipe_fds) != 0) throw std::system_error(errno, std::generic_category(), "pipe");
  for (int fd : pipe_fds) fcntl(fd, F_SETFD, FD_CLOEXEC);
  fcntl(pipe_fds[1], F_SETFL, fcntl(pipe_fds[1], F_GETFL) | O_NONBLOCK);
}

// Bytes left by a signal that arrived as an earlier instance was going.
void DrainPipe() {
  pollfd ready{pipe_fds[0], POLLIN, 0};
  unsigned char byte;
  while (poll(&ready, 1, 0) == 1 && read(pipe_fds[0], &byte, 1) == 1) {
  }
}

struct sigaction HandlerAction() {
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  // The command's blocking calls go on rather than failing with EINTR.
  action.sa_flags = SA_RESTART;
  return action;
}

}  // namespace

struct CancelSignals::State {
  std::function<void(CancelSignal)> on_signal;
  struct sigaction previous_interrupt {};
  struct sigaction previous_terminate {};
  std::optional<struct sigaction> previous_hangup;
  std::thread watcher;

  void Watch() {
    for (;;) {
      unsigned char byte;
      ssize_t got = read(pipe_fds[0], &byte, 1);
      if (got < 0 && errno == EINTR) continue;
      if (got != 1 || byte == kStopWatcher) return;
      on_signal(byte == SIGINT   ? CancelSignal::Interrupt
                : byte == SIGHUP ? CancelSignal::Hangup
                                 : CancelSignal::Shutdown);
    }
  }
};

CancelSignals::CancelSignals(std::function<void(CancelSignal)> on_signal, bool hangup)
    : state_(std::make_unique<State>()) {
  std::call_once(pipe_once, OpenPipe);
  DrainPipe();
  received.store(false, std::memory_order_relaxed);
  state_->on_signal = std::move(on_signal);
  state_->watcher = std::thread([state = state_.get()] { state->Watch(); });
  struct sigaction action = HandlerAction();
  sigaction(SIGINT, &action, &state_->previous_interrupt);
  sigaction(SIGTERM, &action, &state_->previous_terminate);
  if (hangup) sigaction(SIGHUP, &action, &state_->previous_hangup.emplace());
}

bool CancelSignals::Received() { return received.load(std::memory_order_relaxed); }

CancelSignals::~CancelSignals() {
  sigaction(SIGINT, &state_->previous_interrupt, nullptr);
  sigaction(SIGTERM, &state_->previous_terminate, nullptr);
  if (state_->previous_hangup) sigaction(SIGHUP, &*state_->previous_hangup, nullptr);
  // Signals that came before the restore are ahead of this byte in the pipe,
  // so the watcher hands them on before it stops.
  unsigned char stop = kStopWatcher;
  while (write(pipe_fds[1], &stop, 1) != 1) {
    if (errno != EINTR && errno != EAGAIN) break;
  }
  state_->watcher.join();
}

}  // namespace Kest::Windows

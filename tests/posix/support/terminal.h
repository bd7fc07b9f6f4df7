#pragma once
// A pseudo-terminal whose output the test reads back.

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace Kest::Testing {

// A pseudo-terminal in raw mode, so that what is written arrives unchanged.
class Terminal {
 public:
  Terminal() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return;
    slave_ = open(ptsname(master_), O_RDWR | O_NOCTTY);
    termios mode{};
    if (slave_ >= 0 && tcgetattr(slave_, &mode) == 0) {
      cfmakeraw(&mode);
      tcsetattr(slave_, TCSANOW, &mode);
    }
  }
  ~Terminal() {
    if (slave_ >= 0) close(slave_);
    if (master_ >= 0) close(master_);
  }
  bool Ready() const { return slave_ >= 0; }
  int Slave() const { return slave_; }

  // What the terminal has received, waiting up to first_wait_ms for the
  // first bytes and briefly for more.
  std::string Received(int first_wait_ms = 2000) {
    std::string text;
    pollfd ready{master_, POLLIN, 0};
    while (poll(&ready, 1, text.empty() ? first_wait_ms : 100) > 0) {
      char chunk[4096];
      ssize_t n = read(master_, chunk, sizeof chunk);
      if (n <= 0) break;
      text.append(chunk, static_cast<size_t>(n));
    }
    return text;
  }

 private:
  int master_ = -1;
  int slave_ = -1;
};

}  // namespace Kest::Testing

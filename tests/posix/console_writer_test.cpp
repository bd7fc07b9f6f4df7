#include "windows/console_writer.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "support/platform.h"

namespace Kest::Windows {
namespace {

// Puts a descriptor in place of standard output for the life of the object.
class StdoutReplaced {
 public:
  explicit StdoutReplaced(int fd) : saved_(dup(STDOUT_FILENO)) {
    std::fflush(stdout);
    dup2(fd, STDOUT_FILENO);
  }
  ~StdoutReplaced() {
    std::fflush(stdout);
    dup2(saved_, STDOUT_FILENO);
    close(saved_);
  }

 private:
  int saved_;
};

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

TEST(ConsoleWriterPosixTest, StandardOutputThatIsNoTerminalGivesNone) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  {
    StdoutReplaced replaced(ends[1]);
    EXPECT_EQ(ConsoleWriter::TryOpenStdout(), nullptr);
  }
  close(ends[0]);
  close(ends[1]);
  int null = open("/dev/null", O_WRONLY);
  StdoutReplaced replaced(null);
  close(null);
  EXPECT_EQ(ConsoleWriter::TryOpenStdout(), nullptr);
}

TEST(ConsoleWriterPosixTest, ColourUnlessTheTerminalIsDumb) {
  Terminal terminal;
  if (!terminal.Ready()) GTEST_SKIP() << "no pseudo-terminal can be opened here";
  StdoutReplaced replaced(terminal.Slave());
  struct Case {
    std::optional<std::string> term;
    bool colour;
  };
  for (const Case& c : {Case{"xterm-256color", true}, Case{"dumb", false}, Case{std::nullopt, true},
                        Case{"", true}}) {
    Testing::ScopedEnvironment term("TERM", c.term);
    auto writer = ConsoleWriter::TryOpenStdout();
    ASSERT_NE(writer, nullptr);
    EXPECT_EQ(writer->SupportsVirtualTerminal(), c.colour) << c.term.value_or("(unset)");
    EXPECT_EQ(writer->NewLine(), "\n");
  }
}

TEST(ConsoleWriterPosixTest, TextReachesTheTerminalAFullBufferAtATime) {
  Terminal terminal;
  if (!terminal.Ready()) GTEST_SKIP() << "no pseudo-terminal can be opened here";
  StdoutReplaced replaced(terminal.Slave());
  auto writer = ConsoleWriter::TryOpenStdout();
  ASSERT_NE(writer, nullptr);

  std::string full(8192, 'x');
  writer->Write(full);
  EXPECT_EQ(terminal.Received(50), "");
  writer->Write("h\xC3\xA9llo\n");
  EXPECT_EQ(terminal.Received(), full);
  writer->Dispose();
  EXPECT_EQ(terminal.Received(), "h\xC3\xA9llo\n");

  writer->Write("last");
  writer.reset();  // the destructor flushes too
  EXPECT_EQ(terminal.Received(), "last");
}

}  // namespace
}  // namespace Kest::Windows

/*
 * Tests the POSIX ConsoleWriter on standard output, which each test swaps for its own descriptor
 * for its scope. A stdout that is no terminal gives no writer at all. On a pseudo-terminal, colour
 * follows TERM, and text is held in a buffer until a later write, Dispose or the destructor sends
 * it.
 */
#include "windows/console_writer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "posix/support/terminal.h"
#include "support/platform.h"
#include "support/standard_output.h"

namespace Kest::Windows {
namespace {

using Testing::StdoutReplaced;
using Testing::Terminal;

TEST(ConsoleWriterPosixTest, ADeviceThatIsNoTerminalGivesNone) {
  // /dev/null is a device, but not a terminal.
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
  // Colour is off only for "dumb"; an unset or empty TERM still counts as colour.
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

  // A write that exactly fills the buffer is not sent yet. The next write, needing room, sends
  // that full buffer alone and keeps its own text until Dispose.
  std::string full(8192, 'x');
  writer->Write(full);
  EXPECT_EQ(terminal.Received(50), "");
  // The two-byte UTF-8 é goes through unchanged.
  writer->Write("h\xC3\xA9llo\n");
  EXPECT_EQ(terminal.Received(), full);
  writer->Dispose();
  EXPECT_EQ(terminal.Received(), "h\xC3\xA9llo\n");

  // A write after Dispose is still buffered, and destroying the writer sends it.
  writer->Write("last");
  writer.reset();  // the destructor flushes too
  EXPECT_EQ(terminal.Received(), "last");
}

}  // namespace
}  // namespace Kest::Windows

/*
 * Checks StdoutStream and Stdout against real descriptors: a write to /dev/full must raise ENOSPC,
 * a redirected standard output must report the failure on Flush but not on Dispose, and a
 * pseudo-terminal must get colour according to TERM and NO_COLOR. Each test skips, with the
 * reason, where /dev/full or a pseudo-terminal cannot be opened.
 */
#include "windows/stdout_stream.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>

#include "base/errors.h"
#include "cli/output/stdout.h"
#include "posix/support/terminal.h"
#include "support/platform.h"
#include "support/standard_output.h"
#include "windows/system_error.h"

namespace Kest::Windows {
namespace {

using Cli::Output::Stdout;
using Testing::StdoutReplaced;
using Testing::Terminal;

TEST(StdoutStreamPosixTest, FullDiskRaisesItsError) {
  int full = open("/dev/full", O_WRONLY);
  if (full < 0) GTEST_SKIP() << "no /dev/full here";
  StdoutStream stream(full);
  try {
    // Opening /dev/full succeeds, but every write to it fails with ENOSPC, so this Write must
    // raise SystemError carrying that code.
    stream.Write("x");
    ADD_FAILURE() << "no error";
  } catch (const SystemError& error) {
    EXPECT_EQ(error.Code(), ENOSPC);
  }
  close(full);
}

TEST(StdoutPosixTest, FullDiskWhileRedirected) {
  int full = open("/dev/full", O_WRONLY);
  if (full < 0) GTEST_SKIP() << "no /dev/full here";
  StdoutReplaced replaced(full);
  // StdoutReplaced has already put a copy of the descriptor on standard output, so this copy can
  // be closed.
  close(full);
  Stdout out = Stdout::Open();
  out.Writer().Write("x");
  // The test requires "x" to stay buffered through Write and to fail only when Flush reaches
  // /dev/full.
  EXPECT_THROW(out.Writer().Flush(), Core::IoError);
  out.Writer().Write("y");
  EXPECT_NO_THROW(out.Dispose());  // the last flush's failure is ignored
}

TEST(StdoutPosixTest, TerminalIsColouredUnlessNoColorOrDumb) {
  Terminal terminal;
  if (!terminal.Ready()) GTEST_SKIP() << "no pseudo-terminal can be opened here";
  StdoutReplaced replaced(terminal.Slave());
  struct Case {
    std::optional<std::string> term;
    std::optional<std::string> no_color;
    bool color;
  };
  const Case cases[] = {
      {"xterm", std::nullopt, true}, {"xterm", "", true},  // empty counts as unset
      {"xterm", "0", false},         {"xterm", "1", false}, {"dumb", std::nullopt, false},
  };
  for (const Case& c : cases) {
    Testing::ScopedEnvironment term("TERM", c.term);
    Testing::ScopedEnvironment no_color("NO_COLOR", c.no_color);
    Stdout out = Stdout::Open();
    EXPECT_FALSE(out.IsPipe());
    ASSERT_NE(out.Console(), nullptr);
    EXPECT_EQ(out.Color(), c.color) << c.term.value_or("-") << " " << c.no_color.value_or("-");
  }
  Stdout out = Stdout::Open();
  out.Writer().Write("h\xC3\xA9llo\n");
  // A 50 ms wait must see nothing: the text is held until Dispose flushes it.
  EXPECT_EQ(terminal.Received(50), "");
  out.Dispose();
  EXPECT_EQ(terminal.Received(), "h\xC3\xA9llo\n");
}

}  // namespace
}  // namespace Kest::Windows

#include "windows/stdout_stream.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>

#include "base/errors.h"
#include "cli/output/gone_reader_check.h"
#include "cli/output/stdout.h"
#include "posix/support/standard_output.h"
#include "support/platform.h"
#include "windows/process_init.h"
#include "windows/system_error.h"

namespace Kest::Windows {
namespace {

using Cli::Output::Stdout;
using Testing::StdoutReplaced;
using Testing::Terminal;

struct Pipe {
  Pipe() { EXPECT_EQ(pipe(ends), 0); }
  ~Pipe() {
    CloseReader();
    if (ends[1] >= 0) close(ends[1]);
  }
  void CloseReader() {
    if (ends[0] >= 0) close(ends[0]);
    ends[0] = -1;
  }
  // Everything written so far; the writer must be closed first.
  std::string ReadAll() {
    std::string text;
    char chunk[4096];
    for (ssize_t n; (n = read(ends[0], chunk, sizeof chunk)) > 0;) text.append(chunk, n);
    return text;
  }
  int ends[2] = {-1, -1};
};

TEST(StdoutStreamPosixTest, PipeWhoseReaderWentAwayRaisesReaderGone) {
  InitializeProcess();  // as the program does at start: SIGPIPE ignored
  Pipe pipe;
  pipe.CloseReader();
  StdoutStream stream(pipe.ends[1]);
  EXPECT_TRUE(stream.Usable());
  try {
    stream.Write(std::string(200000, 'x'));
    ADD_FAILURE() << "no error";
  } catch (const SystemError& error) {
    EXPECT_TRUE(error.IsReaderGone()) << error.what();
  }
}

TEST(StdoutStreamPosixTest, FullDiskRaisesItsError) {
  int full = open("/dev/full", O_WRONLY);
  if (full < 0) GTEST_SKIP() << "no /dev/full here";
  StdoutStream stream(full);
  try {
    stream.Write("x");
    ADD_FAILURE() << "no error";
  } catch (const SystemError& error) {
    EXPECT_EQ(error.Code(), ENOSPC);
  }
  close(full);
}

TEST(StdoutStreamPosixTest, UnusableHandleDiscards) {
  int read_only = open("/dev/null", O_RDONLY);
  ASSERT_GE(read_only, 0);
  for (int fd : {-1, read_only}) {
    StdoutStream stream(fd);
    EXPECT_FALSE(stream.Usable()) << fd;
    EXPECT_NO_THROW(stream.Write("lost")) << fd;
  }
  close(read_only);
}

TEST(StdoutPosixTest, RedirectedOutputIsBufferedUtf8WithoutColour) {
  Testing::ScopedEnvironment no_color("NO_COLOR", std::nullopt);
  Pipe pipe;
  {
    StdoutReplaced replaced(pipe.ends[1]);
    Stdout out = Stdout::Open();
    EXPECT_TRUE(out.IsPipe());
    EXPECT_EQ(out.Console(), nullptr);
    EXPECT_FALSE(out.Color());
    out.Writer().Write("caf\xC3\xA9\n");
    out.Writer().Write(
        "a\xED\xA0\x80"
        "b\n");  // an encoded surrogate
    out.Dispose();
    out.Dispose();  // once is enough
  }
  close(pipe.ends[1]);
  pipe.ends[1] = -1;
  // No byte-order mark, LF alone, bytes that are not UTF-8 as they came (the
  // bytes of a Linux name).
  EXPECT_EQ(pipe.ReadAll(),
            "caf\xC3\xA9\na\xED\xA0\x80"
            "b\n");
}

TEST(StdoutPosixTest, ClosedPipeAndFullDiskWhileRedirected) {
  InitializeProcess();
  for (auto when_gone : {Stdout::WhenReaderGone::Drop, Stdout::WhenReaderGone::Fail}) {
    Pipe pipe;
    pipe.CloseReader();
    StdoutReplaced replaced(pipe.ends[1]);
    Cli::Output::Testing::ExpectGoneReaderDropsOrFails(when_gone);
  }
  int full = open("/dev/full", O_WRONLY);
  if (full < 0) GTEST_SKIP() << "no /dev/full here";
  StdoutReplaced replaced(full);
  close(full);
  Stdout out = Stdout::Open();
  out.Writer().Write("x");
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
  EXPECT_EQ(terminal.Received(50), "");
  out.Dispose();
  EXPECT_EQ(terminal.Received(), "h\xC3\xA9llo\n");
}

}  // namespace
}  // namespace Kest::Windows

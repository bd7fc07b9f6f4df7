/*
 * Tests StdoutStream over anonymous pipes. A write after the pipe's reader has closed raises a
 * reader-gone SystemError, while a null, invalid or read-only handle gives a stream that reports
 * itself unusable and silently drops what is written. Through Stdout, it checks that redirected
 * output is seen as a pipe, gets no colour, and is written as UTF-8 with no byte-order mark and no
 * CR, with ill-formed bytes replaced. Pipe owns both of its ends through UniqueHandle, and ReadAll
 * ends only after the writer end has been closed.
 */
#include "windows/stdout_stream.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <optional>
#include <string>

#include "cli/output/gone_reader_check.h"
#include "cli/output/stdout.h"
#include "support/platform.h"
#include "windows/interop/unique_handle.h"
#include "windows/support/standard_output.h"
#include "windows/system_error.h"
#include "windows/system_volumes.h"

namespace Kest::Windows {
namespace {

using Cli::Output::Stdout;
using Interop::UniqueHandle;
using ::Kest::Testing::StdoutReplaced;

struct Pipe {
  Pipe() {
    HANDLE read_end = nullptr, write_end = nullptr;
    // A 1 MiB buffer (1 << 20 bytes) lets a test write everything before anything reads.
    EXPECT_TRUE(CreatePipe(&read_end, &write_end, nullptr, 1 << 20));
    reader.Reset(read_end);
    writer.Reset(write_end);
  }
  // Everything written so far; the writer must be closed first.
  std::string ReadAll() {
    std::string text;
    char chunk[4096];
    DWORD n = 0;
    while (ReadFile(reader.Get(), chunk, sizeof chunk, &n, nullptr) && n > 0) text.append(chunk, n);
    return text;
  }
  UniqueHandle reader, writer;
};

TEST(StdoutStreamWindowsTest, PipeWhoseReaderWentAwayRaisesReaderGone) {
  if (Testing::RunningUnderWine())
    GTEST_SKIP() << "Wine reports no failure for a write to a pipe whose reader has gone";
  Pipe pipe;
  // The read end is closed first, so later writes to the pipe fail.
  pipe.reader.Reset(nullptr);
  StdoutStream stream(pipe.writer.Get());
  try {
    stream.Write(std::string(200000, 'x'));
    ADD_FAILURE() << "no error";
  } catch (const SystemError& error) {
    EXPECT_TRUE(error.IsReaderGone()) << error.what();
  }
}

TEST(StdoutStreamWindowsTest, UnusableHandleDiscards) {
  Pipe pipe;  // its read end refuses writes
  // A pipe's read end has no write access, so it stands for a handle that exists but cannot be
  // written.
  for (HANDLE handle : {static_cast<HANDLE>(nullptr), INVALID_HANDLE_VALUE, pipe.reader.Get()}) {
    StdoutStream stream(handle);
    EXPECT_FALSE(stream.Usable());
    EXPECT_NO_THROW(stream.Write("lost"));
  }
}

TEST(StdoutWindowsTest, RedirectedOutputIsBufferedUtf8WithoutColour) {
  ::Kest::Testing::ScopedEnvironment no_color("NO_COLOR", std::nullopt);
  Pipe pipe;
  {
    StdoutReplaced replaced(pipe.writer.Get());
    Stdout out = Stdout::Open();
    EXPECT_TRUE(out.IsPipe());
    EXPECT_FALSE(out.Color());
    out.Writer().Write("caf\xC3\xA9\n");
    // The three bytes between a and b are ill-formed UTF-8, and each one becomes its own U+FFFD,
    // three in all.
    out.Writer().Write(
        "a\xED\xA0\x80"
        "b\n");
    // Dispose runs while the pipe is still standard output, and the buffered text is expected to
    // be in the pipe afterwards.
    out.Dispose();
  }
  // Closing the writer lets ReadAll reach the end of the data.
  pipe.writer.Reset(nullptr);
  // No byte-order mark, LF alone (no CR), ill-formed bytes as U+FFFD.
  EXPECT_EQ(pipe.ReadAll(),
            "caf\xC3\xA9\na\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"
            "b\n");
}

TEST(StdoutWindowsTest, ClosedPipeWhileRedirectedDropsOrFails) {
  if (Testing::RunningUnderWine())
    GTEST_SKIP() << "Wine reports no failure for a write to a pipe whose reader has gone";
  // Each mode gets a fresh pipe whose reader is already closed, with standard output pointed at
  // its writer. The shared check decides what each mode must do.
  for (auto when_gone : {Stdout::WhenReaderGone::Drop, Stdout::WhenReaderGone::Fail}) {
    Pipe pipe;
    pipe.reader.Reset(nullptr);
    StdoutReplaced replaced(pipe.writer.Get());
    Cli::Output::Testing::ExpectGoneReaderDropsOrFails(when_gone);
  }
}

}  // namespace
}  // namespace Kest::Windows

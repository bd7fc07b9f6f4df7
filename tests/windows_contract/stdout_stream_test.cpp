/*
 * Checks StdoutStream and Cli::Output::Stdout over pipes. A write to a pipe whose reader is closed
 * raises a SystemError that reports the reader as gone. A handle that cannot take writes is
 * reported unusable and drops text silently. Redirected Stdout is a buffered UTF-8 pipe without
 * colour or console. With a closed reader, Stdout either drops output or fails, as asked.
 */
#include "windows/stdout_stream.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "cli/output/gone_reader_check.h"
#include "cli/output/stdout.h"
#include "support/platform.h"
#include "support/standard_output.h"
#include "support/temp_folder.h"
#include "windows/process_init.h"
#include "windows/shared_read_file.h"
#include "windows/system_error.h"

namespace Kest::Windows {
namespace {

using Cli::Output::Stdout;
using ::Kest::Testing::Pipe;
using ::Kest::Testing::StdoutReplaced;

// Skip reason shared by the tests that need a write to a gone reader to fail.
constexpr const char* kNoGoneReader = "a write to a pipe whose reader has gone does not fail here";

TEST(StdoutStreamTest, PipeWhoseReaderWentAwayRaisesReaderGone) {
  if (!Pipe::ReportsAGoneReader()) GTEST_SKIP() << kNoGoneReader;
  InitializeProcess();  // as the program does at start: SIGPIPE ignored
  Pipe pipe;
  pipe.CloseReader();
  StdoutStream stream(pipe.Writer());
  // The handle itself can still take writes, so the stream counts as usable; only the 200000-byte
  // write shows that the reader is gone.
  EXPECT_TRUE(stream.Usable());
  try {
    stream.Write(std::string(200000, 'x'));
    ADD_FAILURE() << "no error";
  } catch (const SystemError& error) {
    EXPECT_TRUE(error.IsReaderGone()) << error.what();
  }
}

TEST(StdoutStreamTest, UnusableHandleDiscards) {
  ::Kest::Testing::TempFolder temp;
  ::Kest::Testing::WriteBytes(temp / "a.txt", "x");
  SharedReadFile read_only(temp / "a.txt");
  Pipe pipe;  // its read end refuses writes
  std::vector<NativeHandle> handles = ::Kest::Testing::NoHandles();
  handles.push_back(pipe.Reader());
  handles.push_back(read_only.Handle());
  for (NativeHandle handle : handles) {
    StdoutStream stream(handle);
    EXPECT_FALSE(stream.Usable()) << handle;
    // Writing to an unusable stream discards the text without raising.
    EXPECT_NO_THROW(stream.Write("lost")) << handle;
  }
}

TEST(StdoutTest, RedirectedOutputIsBufferedUtf8WithoutColour) {
  ::Kest::Testing::ScopedEnvironment no_color("NO_COLOR", std::nullopt);
  Pipe pipe;
  {
    StdoutReplaced replaced(pipe.Writer());
    Stdout out = Stdout::Open();
    EXPECT_TRUE(out.IsPipe());
    EXPECT_EQ(out.Console(), nullptr);
    EXPECT_FALSE(out.Color());
    // The pipe is read only after Dispose and the end of this block, so the buffered text has been
    // written out by then.
    out.Writer().Write("caf\xC3\xA9\n");
    out.Writer().Write(
        "a\xED\xA0\x80"
        "b\n");  // an encoded surrogate
    out.Dispose();
    out.Dispose();  // once is enough
  }
  // No byte-order mark and LF alone (no CR). Bytes that are not UTF-8 go out
  // as they came on POSIX (the bytes of a Linux name), as U+FFFD on Windows.
  const std::string surrogate = std::string(KEST_TEST_LANE) == "windows"
                                    ? "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"
                                    : "\xED\xA0\x80";
  EXPECT_EQ(pipe.ReadAll(), "caf\xC3\xA9\na" + surrogate + "b\n");
}

TEST(StdoutTest, ClosedPipeWhileRedirectedDropsOrFails) {
  if (!Pipe::ReportsAGoneReader()) GTEST_SKIP() << kNoGoneReader;
  InitializeProcess();
  // Each policy gets a fresh pipe with its reader closed, and the shared check asserts that
  // policy's outcome.
  for (auto when_gone : {Stdout::WhenReaderGone::Drop, Stdout::WhenReaderGone::Fail}) {
    Pipe pipe;
    pipe.CloseReader();
    StdoutReplaced replaced(pipe.Writer());
    Cli::Output::Testing::ExpectGoneReaderDropsOrFails(when_gone);
  }
}

}  // namespace
}  // namespace Kest::Windows

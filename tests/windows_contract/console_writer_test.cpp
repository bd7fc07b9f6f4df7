/*
 * Checks that ConsoleWriter::TryOpenStdout returns nullptr whenever standard output is replaced,
 * one handle at a time, by something that is no console: each of the helper's no-handle values and
 * a pipe's write end.
 */
#include "windows/console_writer.h"

#include <gtest/gtest.h>

#include <vector>

#include "support/standard_output.h"

namespace Kest::Windows {
namespace {

TEST(ConsoleWriterTest, StandardOutputThatIsNoConsoleGivesNone) {
  ::Kest::Testing::Pipe pipe;
  std::vector<NativeHandle> handles = ::Kest::Testing::NoHandles();
  handles.push_back(pipe.Writer());
  for (NativeHandle handle : handles) {
    ::Kest::Testing::StdoutReplaced replaced(handle);
    EXPECT_EQ(ConsoleWriter::TryOpenStdout(), nullptr) << handle;
  }
}

}  // namespace
}  // namespace Kest::Windows

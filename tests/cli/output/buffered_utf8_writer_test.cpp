/*
 * Tests BufferedUtf8Writer, which gathers text in a 65,536-byte buffer and passes it to a sink
 * function when the buffer is full and more arrives, or on Flush. It also checks how ill-formed
 * UTF-8 reaches the sink on each platform, and how a throwing sink becomes an IoError.
 */
#include "cli/output/buffered_utf8_writer.h"

#include <gtest/gtest.h>

#include <exception>
#include <string>
#include <vector>

#include "base/errors.h"
#include "windows/path_util.h"
#include "windows/system_error.h"

namespace Kest::Cli::Output {
namespace {

// Records each chunk the writer hands to its sink, so a test can count and inspect them.
struct Sink {
  std::vector<std::string> writes;
  BufferedUtf8Writer::Sink Function() {
    return [this](std::string_view bytes) { writes.emplace_back(bytes); };
  }
};

TEST(BufferedUtf8WriterTest, LeavesOnlyWhenFullOrFlushed) {
  Sink sink;
  BufferedUtf8Writer writer(sink.Function());
  writer.Write(std::string(65535, 'a'));
  EXPECT_TRUE(sink.writes.empty());
  // 65,535 + 1 = 65,536 fills the buffer ending in "b". "c" does not fit, so the full buffer goes
  // out and "c" starts the next one.
  writer.Write("bc");  // fills the buffer, which leaves when more comes
  ASSERT_EQ(sink.writes.size(), 1u);
  EXPECT_EQ(sink.writes[0].size(), 65536u);
  EXPECT_EQ(sink.writes[0].back(), 'b');
  // 131,072 "d"s: 65,535 complete the buffer after "c" and go out, the next 65,536 fill it and go
  // out, and 1 stays buffered.
  writer.Write(std::string(2 * 65536, 'd'));
  ASSERT_EQ(sink.writes.size(), 3u);
  EXPECT_TRUE(sink.writes[1] == "c" + std::string(65535, 'd'));
  EXPECT_TRUE(sink.writes[2] == std::string(65536, 'd'));
  writer.Flush();
  ASSERT_EQ(sink.writes.size(), 4u);
  EXPECT_EQ(sink.writes[3], "d");
  writer.Flush();  // nothing left: no empty write
  EXPECT_EQ(sink.writes.size(), 4u);
}

TEST(BufferedUtf8WriterTest, WritesUtf8WithoutBomAndIllFormedBytesAsThePlatformNamesFiles) {
  Sink sink;
  BufferedUtf8Writer writer(sink.Function());
  writer.Write("caf\u00E9 \U0001F600\n");
  writer.Write(
      "a\xED\xA0\x80"
      "b\n");  // an encoded surrogate: three stray bytes
  writer.Flush();
  ASSERT_EQ(sink.writes.size(), 1u);
  // Where names may be any bytes, the three stray bytes pass through unchanged. Elsewhere each one
  // is replaced by its own three-byte sequence.
  EXPECT_EQ(sink.writes[0], Windows::PathUtil::NamesMayBeAnyBytes
                                ? "caf\u00E9 \U0001F600\na\xED\xA0\x80"
                                  "b\n"
                                : "caf\u00E9 \U0001F600\na\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"
                                  "b\n");
}

TEST(BufferedUtf8WriterTest, SinkFailureIsAnIoErrorAndDropsTheBuffer) {
  int calls = 0;
  BufferedUtf8Writer writer([&calls](std::string_view) {
    ++calls;
    // Throws on every call, so any further sink call would show in calls.
    throw Windows::SystemError(28, "no space left on device");
  });
  writer.Write("x");
  try {
    writer.Flush();
    FAIL() << "no IoError";
  } catch (const Core::IoError& error) {
    EXPECT_STREQ(error.what(), "cannot write to standard output");
    try {
      std::rethrow_if_nested(error);
      FAIL() << "nothing nested";
    } catch (const Windows::SystemError& system) {
      EXPECT_EQ(system.Code(), 28);
    }
  }
  // The failed buffer was dropped, so this Flush has nothing to send and the sink is not called
  // again.
  writer.Flush();
  EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace Kest::Cli::Output

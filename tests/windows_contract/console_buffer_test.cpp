/*
 * Checks ConsoleBuffer<char16_t> against a fake console sink. Text is held in a buffer of 8192
 * units and handed to the sink only when the buffer is full and another unit arrives, or on Flush.
 * A partial write is continued with the rest. A failed write raises Core::IoError with a nested
 * SystemError and keeps the units not yet shown, so a later Flush goes on without showing anything
 * twice.
 */
#include "windows/console_buffer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Kest::Windows {
namespace {

using namespace std::string_view_literals;
using Buffer = ConsoleBuffer<char16_t>;

// A console that records every write it is offered and takes at most
// `accept` units of each; a write with `fail` set takes none.
struct FakeConsole {
  std::u16string shown;
  std::vector<std::size_t> offered;
  std::size_t accept = SIZE_MAX;
  bool fail = false;

  // Each call logs how many units were offered, then shows and reports at most accept of them, or
  // 0 when fail is set. The lambda captures this, so the FakeConsole must outlive the buffer that
  // holds the sink.
  Buffer::Sink Sink() {
    return [this](std::span<const char16_t> units) -> std::size_t {
      offered.push_back(units.size());
      if (fail) return 0;
      std::size_t n = std::min(accept, units.size());
      shown.append(units.data(), n);
      return n;
    };
  }
};

// Units that tell their position apart, so that order and loss show.
std::u16string Text(std::size_t length, char16_t first = u'a') {
  std::u16string text;
  // Cycles through 26 consecutive units starting at first, so neighbouring units differ and a
  // dropped or repeated run changes the result.
  for (std::size_t i = 0; i < length; ++i) text.push_back(static_cast<char16_t>(first + i % 26));
  return text;
}

TEST(ConsoleBufferTest, LongTextLeavesInFullBuffersThenTheRestAtTheFlush) {
  FakeConsole console;
  Buffer buffer(console.Sink());
  std::u16string text = Text(20000);
  buffer.Append(text);
  // Append writes each full buffer as more text arrives: 20000 units fill two buffers of 8192, and
  // 20000 - 16384 = 3616 units wait for Flush.
  EXPECT_EQ(console.offered, (std::vector<std::size_t>{8192, 8192}));
  buffer.Flush();
  EXPECT_EQ(console.offered, (std::vector<std::size_t>{8192, 8192, 3616}));
  EXPECT_EQ(console.shown, text);
  buffer.Flush();
  EXPECT_EQ(console.offered.size(), 3u);  // nothing buffered, nothing written
}

TEST(ConsoleBufferTest, AFullBufferWaitsForTheNextUnit) {
  FakeConsole console;
  Buffer buffer(console.Sink());
  buffer.Append(Text(8192));
  EXPECT_TRUE(console.offered.empty());
  EXPECT_EQ(buffer.Count(), 8192u);
  // Exactly 8192 units fill the buffer without a write. This single unit forces the full buffer
  // out and then becomes the only buffered unit.
  buffer.Append(u"!"sv);
  EXPECT_EQ(console.offered, std::vector<std::size_t>{8192});
  EXPECT_EQ(buffer.Count(), 1u);
}

TEST(ConsoleBufferTest, PartialWritesAreContinuedUntilAllIsShown) {
  FakeConsole console;
  console.accept = 1000;
  Buffer buffer(console.Sink());
  std::u16string text = Text(2500);
  buffer.Append(text);
  buffer.Flush();
  // With accept = 1000 the sink is offered whatever remains each time: 2500, then 2500 - 1000 =
  // 1500, then 500, which is taken whole.
  EXPECT_EQ(console.offered, (std::vector<std::size_t>{2500, 1500, 500}));
  EXPECT_EQ(console.shown, text);
  EXPECT_EQ(buffer.Count(), 0u);
}

TEST(ConsoleBufferTest, AFailedWriteIsAnIoErrorAndKeepsWhatWasNotShown) {
  FakeConsole console;
  Buffer buffer(console.Sink());
  buffer.Append(u"first "sv);
  console.fail = true;
  try {
    buffer.Flush();
    ADD_FAILURE();
  } catch (const Core::IoError& error) {
    EXPECT_STREQ(error.what(), "cannot write to the console");
    // The IoError carries the sink's failure as a nested SystemError.
    EXPECT_THROW(std::rethrow_if_nested(error), SystemError);
  }
  // All 6 units of "first " stay buffered after the failed write.
  EXPECT_EQ(buffer.Count(), 6u);

  console.fail = false;
  buffer.Append(u"second"sv);
  buffer.Flush();
  EXPECT_EQ(console.shown, u"first second");
}

TEST(ConsoleBufferTest, UnitsShownBeforeAFailureAreNotShownAgain) {
  FakeConsole console;
  console.accept = 4;
  std::size_t calls = 0;
  Buffer::Sink take_four = console.Sink();
  Buffer failing([&](std::span<const char16_t> units) -> std::size_t {
    return ++calls == 2 ? 0 : take_four(units);  // 4 units shown, then a failure
  });
  failing.Append(u"abcdefghij"sv);
  EXPECT_THROW(failing.Flush(), Core::IoError);
  // The first call showed abcd and the second failed, so efghij (6 units) remain. The next Flush
  // shows them in two more calls that take 4 and then 2.
  EXPECT_EQ(failing.Count(), 6u);
  failing.Flush();
  EXPECT_EQ(console.shown, u"abcdefghij");
}

}  // namespace
}  // namespace Kest::Windows

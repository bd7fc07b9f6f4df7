/*
 * Tests ProgressLine, which draws an indexing progress line on a terminal and prints the command's
 * own lines around it. A FakeTerminal supplies the width, the terminal flag and recording write
 * functions. The tests cover the line's text, cutting it to the width with a 20-character floor,
 * and covering a longer earlier line with spaces. They also cover clearing, escaping control
 * characters in names on a terminal, passing them through when redirected, and the timer that
 * redraws until Dispose.
 */
#include "cli/output/progress_line.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace Kest::Cli::Output {
namespace {

using namespace std::chrono_literals;

// A terminal of a given width that records every write.
struct FakeTerminal {
  // Empty means the terminal's width is unknown.
  std::optional<int> width = 100;
  bool is_terminal = true;
  std::mutex mutex;
  std::vector<std::string> writes;

  // Both write functions record into one list, and the width is read through a lambda, so changing
  // width after Get affects later renders.
  ProgressLine::Terminal Get() {
    auto record = [this](std::string_view text) {
      // Locked because the progress line's timer may write from another thread.
      std::lock_guard guard(mutex);
      writes.emplace_back(text);
    };
    return {is_terminal, [this] { return width; }, record, record};
  }
  size_t Count() {
    std::lock_guard guard(mutex);
    return writes.size();
  }
  std::string Last() {
    std::lock_guard guard(mutex);
    return writes.empty() ? "" : writes.back();
  }
};

// Characters as the terminal counts them (the middle dot is one).
size_t Characters(const std::string& text) {
  size_t count = 0;
  // Skips UTF-8 continuation bytes (10xxxxxx), so each code point counts once.
  for (char c : text) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return count;
}

TEST(ProgressLineTest, TextShowsTheFiveCountsAndTheElapsedTime) {
  // Scanned, indexed, unchanged, skipped, then bytes, as the expected text shows. 43,200,000 bytes
  // shows as 41.2 MB.
  Core::Indexing::IndexProgress::Counts counts{12408, 3177, 0, 212, 43'200'000};
  EXPECT_EQ(ProgressLine::Text(counts, 6300ms),
            "scanned 12,408 \u00B7 indexed 3,177 (41.2 MB) \u00B7 unchanged 0 \u00B7 skipped 212 "
            "\u00B7 6.3s");
}

TEST(ProgressLineTest, LineIsCutToTheWidthButKeepsTwentyCharacters) {
  Core::Indexing::IndexProgress progress;
  for (auto* counter : {&progress.Scanned, &progress.Indexed, &progress.Unchanged,
                        &progress.Skipped, &progress.Bytes}) {
    *counter = 1'234'567'890;  // a line of over 100 characters
  }
  struct Case {
    std::optional<int> width;
    size_t expected;
  };
  // Widths 10 and 21 still draw 20 characters, width 40 draws 39, and width 1000 draws the whole
  // text, marked by expected 0. An unknown width draws 79.
  for (const Case& c : std::vector<Case>{{10, 20}, {21, 20}, {40, 39}, {1000, 0}, {{}, 79}}) {
    FakeTerminal terminal;
    terminal.width = c.width;
    // Constructed with false, the only drawing is the Render call, as the single expected write
    // shows.
    ProgressLine line(progress, terminal.Get(), false);
    line.Render();
    ASSERT_EQ(terminal.Count(), 1u);
    std::string drawn = terminal.Last();
    ASSERT_EQ(drawn.front(), '\r');
    std::string full = ProgressLine::Text(progress.Snapshot(), 0ms);
    size_t expected = c.expected == 0 ? Characters(full) : c.expected;
    // Minus one for the leading carriage return.
    EXPECT_EQ(Characters(drawn) - 1, expected) << drawn;
    EXPECT_TRUE(full.starts_with(drawn.substr(1)));
  }
}

TEST(ProgressLineTest, ShorterLineCoversTheLongerOneAndClearRemovesIt) {
  Core::Indexing::IndexProgress progress;
  FakeTerminal terminal;
  terminal.width = 60;
  ProgressLine line(progress, terminal.Get(), false);
  line.Render();
  const size_t long_length = Characters(terminal.Last()) - 1;
  // The line is expected to fill 59 of the 60 columns.
  ASSERT_EQ(long_length, 59u);

  terminal.width = 30;
  line.Render();
  // At width 30 the text is 29 characters, so 30 spaces pad it back to the 59 drawn before and
  // overwrite the old tail.
  EXPECT_TRUE(terminal.Last().ends_with(std::string(long_length - 29, ' ')));
  EXPECT_EQ(Characters(terminal.Last()) - 1, long_length);

  line.Clear();
  // Clear overwrites the 29 characters last drawn with spaces and returns the cursor.
  EXPECT_EQ(terminal.Last(), "\r" + std::string(29, ' ') + "\r");
  size_t writes = terminal.Count();
  line.Clear();  // nothing shown: nothing written
  EXPECT_EQ(terminal.Count(), writes);

  line.Render();
  line.Print({"Added x"});
  EXPECT_EQ(terminal.Last(), "Added x\n");
  // Print first clears the drawn line, then writes its own lines.
  EXPECT_EQ(terminal.writes[terminal.writes.size() - 2], "\r" + std::string(29, ' ') + "\r");
  // A terminal is shown a name's control characters, line breaks included.
  line.Print({"Added a\x1b[2J\nb", "  note"});
  // On a terminal, ESC and a newline inside a name show as \x1b and \n escapes, while separate
  // lines still end with real newlines.
  EXPECT_EQ(terminal.Last(), "Added a\\x1b[2J\\nb\n  note\n");
}

TEST(ProgressLineTest, RedirectedOutputGetsNoTimerAndOnlyTheCommandsLines) {
  Core::Indexing::IndexProgress progress;
  FakeTerminal terminal;
  terminal.is_terminal = false;
  {
    ProgressLine line(progress, terminal.Get());
    // Sleeps long enough for timer draws to show, and none are expected on redirected output.
    std::this_thread::sleep_for(400ms);
    line.Render();
    line.Clear();
    line.Print({"Added x"});
    line.Print({"Added a\x1b[2J\nb", "  note"});
  }
  // Redirected, a name's bytes stay as they are.
  EXPECT_EQ(terminal.writes,
            (std::vector<std::string>{"Added x\n", "Added a\x1b[2J\nb\n  note\n"}));
}

TEST(ProgressLineTest, TimerRedrawsUntilDisposedAndDisposalClears) {
  Core::Indexing::IndexProgress progress;
  FakeTerminal terminal;
  ProgressLine line(progress, terminal.Get());
  auto deadline = std::chrono::steady_clock::now() + 10s;
  // Polls for up to 10 s, because the timer draws on its own schedule.
  while (terminal.Count() < 2 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(20ms);
  }
  ASSERT_GE(terminal.Count(), 2u) << "the timer did not draw";
  EXPECT_TRUE(terminal.Last().starts_with("\rscanned 0 "));

  line.Dispose();
  std::string cleared = terminal.Last();
  // Dispose leaves a line of spaces between carriage returns.
  EXPECT_TRUE(cleared.starts_with("\r ") && cleared.ends_with(" \r")) << cleared;
  size_t writes = terminal.Count();
  // After Dispose, 600 ms pass with no further writes.
  std::this_thread::sleep_for(600ms);
  EXPECT_EQ(terminal.Count(), writes);
}

}  // namespace
}  // namespace Kest::Cli::Output

/*
 * Draws a one-line indexing progress report on standard error. A background thread redraws it
 * every 250 ms from a snapshot of the shared counts, while Print and Clear wipe it before other
 * lines go out. A mutex keeps renders, clears and prints from interleaving, and last_length_
 * records the drawn width so the line can be overwritten. Dispose joins the timer before the final
 * clear, so no render redraws the line afterwards.
 */
#include "cli/output/progress_line.h"

#include <algorithm>
#include <condition_variable>

#include "cli/output/format.h"
#include "cli/output/terminal_text.h"
#include "windows/standard_error.h"

namespace Kest::Cli::Output {

namespace {

constexpr std::chrono::milliseconds kPeriod{250};
constexpr int kMinimumWidth = 20;
// When the terminal does not tell its width.
constexpr int kAssumedWidth = 80;

// The text cut to at most `limit` characters (UTF-16 units, as the terminal
// counts them); `length` becomes the characters kept.
std::string_view Cut(std::string_view text, int limit, int& length) {
  length = 0;
  size_t i = 0;
  while (i < text.size()) {
    auto lead = static_cast<unsigned char>(text[i]);
    // Example: "é" (C3 A9) is 2 bytes and 1 unit, and a character led by F0 is 4 bytes and 2
    // units.
    size_t bytes = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    int units = bytes == 4 ? 2 : 1;
    if (length + units > limit) break;
    length += units;
    // Clamped so that a sequence cut off at the end of the text cannot step past it.
    i = std::min(text.size(), i + bytes);
  }
  return text.substr(0, i);
}

}  // namespace

ProgressLine::Terminal ProgressLine::StandardError() {
  return {Windows::StandardError::IsTerminal(), Windows::StandardError::Width,
          Windows::StandardError::Write, Windows::StandardError::WriteLines};
}

ProgressLine::ProgressLine(const Core::Indexing::IndexProgress& progress, Terminal terminal,
                           bool start_timer)
    : progress_(progress),
      terminal_(std::move(terminal)),
      start_(std::chrono::steady_clock::now()) {
  if (!terminal_.IsTerminal || !start_timer) return;
  timer_ = std::jthread([this](std::stop_token stop) {
    std::mutex mutex;
    std::condition_variable_any tick;
    auto next = start_ + kPeriod;
    for (;;) {
      {
        std::unique_lock wait_lock(mutex);
        // The predicate is always false, so the wait ends only at the deadline or on a stop
        // request. The local mutex and condition variable exist only for this timed wait.
        if (tick.wait_until(wait_lock, stop, next, [] { return false; }) || stop.stop_requested())
          return;
      }
      Render();
      // A slow render skips the ticks it missed rather than catching up.
      auto now = std::chrono::steady_clock::now();
      next += kPeriod;
      // Example: with next due at 500 ms, a render that ends at 900 ms sets next to 1150 ms
      // instead of firing at 750 and 1000.
      if (next <= now) next = now + kPeriod;
    }
  });
}

std::string ProgressLine::Text(const Core::Indexing::IndexProgress::Counts& counts,
                               std::chrono::nanoseconds elapsed) {
  constexpr std::string_view kDot = " \u00B7 ";
  std::string text = "scanned " + Format::Count(counts.Scanned);
  text += kDot;
  text += "indexed " + Format::Count(counts.Indexed) + " (" + Format::Bytes(counts.Bytes) + ")";
  text += kDot;
  text += "unchanged " + Format::Count(counts.Unchanged);
  text += kDot;
  text += "skipped " + Format::Count(counts.Skipped);
  text += kDot;
  text += Format::Duration(elapsed);
  return text;
}

void ProgressLine::Render() {
  if (!terminal_.IsTerminal) return;
  std::string text = Text(progress_.Snapshot(), std::chrono::steady_clock::now() - start_);
  std::lock_guard guard(lock_);
  std::optional<int> width = terminal_.Width ? terminal_.Width() : std::nullopt;
  int length = 0;
  std::string line = "\r";
  // The line is cut one character short of the terminal width, to 79 when the width is unknown,
  // and never below 20.
  line += Cut(text, std::max(kMinimumWidth, width.value_or(kAssumedWidth) - 1), length);
  // Spaces over what a longer earlier line left behind.
  line.append(static_cast<size_t>(std::max(0, last_length_ - length)), ' ');
  terminal_.Write(line);
  last_length_ = length;
}

void ProgressLine::Clear() {
  std::lock_guard guard(lock_);
  ClearLocked();
}

void ProgressLine::ClearLocked() {
  if (last_length_ <= 0) return;
  terminal_.Write("\r" + std::string(static_cast<size_t>(last_length_), ' ') + "\r");
  last_length_ = 0;
}

void ProgressLine::Print(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += TerminalText::Line(line, terminal_.IsTerminal);
  std::lock_guard guard(lock_);
  ClearLocked();
  terminal_.WriteLines(text);
}

void ProgressLine::Dispose() {
  if (timer_.joinable()) {
    timer_.request_stop();
    timer_.join();
  }
  Clear();
}

}  // namespace Kest::Cli::Output

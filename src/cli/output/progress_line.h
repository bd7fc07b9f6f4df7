#pragma once
// One self-overwriting line of indexing progress on standard error while a
// command indexes, for example:
//   scanned 12,408 · indexed 3,177 (41.2 MB) · unchanged 0 · skipped 212 · 6.3s
//
// A timer thread redraws it every 250 ms, first 250 ms after creation, only
// while standard error is a terminal; when it is redirected there is no
// timer and nothing is ever written. Counts and elapsed time run over the
// whole command. Drawing, clearing and the command's own lines (Print)
// share one lock, so none of them lands inside another.

#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "core/indexing/index_progress.h"

namespace Kest::Cli::Output {

class ProgressLine {
 public:
  // Where the line goes: standard error, or a stand-in in tests.
  struct Terminal {
    bool IsTerminal = false;
    std::function<std::optional<int>()> Width;  // in character cells, none when unknown
    std::function<void(std::string_view)> Write;
    // Whole lines, which start a line of their own whatever the last write left open.
    std::function<void(std::string_view)> WriteLines;
  };
  // Standard error as it is.
  static Terminal StandardError();

  // Records the start time; starts the timer unless `terminal` is redirected.
  explicit ProgressLine(const Core::Indexing::IndexProgress& progress,
                        Terminal terminal = StandardError(), bool start_timer = true);
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;
  ~ProgressLine() { Dispose(); }

  // Draws the line once: the timer's callback.
  void Render();
  // Removes the line, so that the next output starts on a clean line;
  // writes nothing when no line is shown.
  void Clear();
  // Clears the line and writes the lines (each given without its end) as
  // Output::TerminalText::Line shows them, under the lock.
  void Print(const std::vector<std::string>& lines);
  // Stops the timer, then clears. Later calls do nothing more.
  void Dispose();

  // The line's text for the counts and the time elapsed.
  static std::string Text(const Core::Indexing::IndexProgress::Counts& counts,
                          std::chrono::nanoseconds elapsed);

 private:
  void ClearLocked();

  const Core::Indexing::IndexProgress& progress_;
  Terminal terminal_;
  const std::chrono::steady_clock::time_point start_;
  std::mutex lock_;
  int last_length_ = 0;  // characters of the line last drawn; 0 when none is shown
  std::jthread timer_;   // declared last: it stops before the rest goes
};

}  // namespace Kest::Cli::Output

/*
 * Lists the registered roots inside a ReadAttempt. Answer reads the roots and the file counts per
 * root, disposes of the reader, and marks the attempt as showing before it formats anything.
 * Listing first measures the column widths over all roots. It then pads paths on the right by
 * UTF-16 units and counts on the left by bytes.
 */
#include "cli/roots_command.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <optional>

#include "base/errors.h"
#include "cli/no_roots.h"
#include "cli/output/format.h"
#include "cli/output/stdout_lines.h"
#include "cli/read_attempt.h"
#include "cli/report.h"
#include "core/storage/index_location.h"
#include "core/storage/index_reader.h"
#include "core/text/control_escape.h"
#include "core/text/utf8.h"
#include "windows/local_time.h"

namespace Kest::Cli {

using Core::Storage::RootRecord;
using Core::Storage::UtcTime;
using Output::Format;

namespace {

// Widths count UTF-16 units, as everywhere the system measures text.
std::string PadRight(const std::string& text, size_t width) {
  // For example, "añb" is 4 bytes but 3 UTF-16 units, so it gets width minus 3 spaces.
  const size_t length = Core::Text::Utf16Length(text);
  return length < width ? text + std::string(width - length, ' ') : text;
}

std::string PadLeft(const std::string& text, size_t width) {
  // Measures bytes, unlike PadRight.
  return text.size() < width ? std::string(width - text.size(), ' ') + text : text;
}

}  // namespace

Command RootsCommand::Create() {
  auto app = std::make_shared<CLI::App>("List registered roots.", "roots");
  return {app, SyncAction([] { return Run(); })};
}

std::string RootsCommand::LocalTime(UtcTime time) {
  // Truncates to whole seconds before converting to local time.
  return Windows::LocalTime::FormatMinutes(
      Windows::LocalTime::Of(std::chrono::floor<std::chrono::seconds>(time)));
}

std::vector<std::string> RootsCommand::Listing(const std::vector<RootRecord>& roots,
                                               const std::map<int64_t, int64_t>& counts,
                                               const TimeText& time_text) {
  std::vector<std::string> count_texts;
  size_t path_width = 0;
  size_t count_width = 0;
  for (const auto& root : roots) {
    const auto found = counts.find(root.Id);
    // A root without an entry in counts shows 0.
    const int64_t count = found == counts.end() ? 0 : found->second;
    count_texts.push_back(Format::Count(count));
    path_width = std::max(path_width, Core::Text::Utf16Length(root.Path));
    count_width = std::max(count_width, count_texts.back().size());
  }
  std::vector<std::string> lines;
  for (size_t i = 0; i < roots.size(); ++i) {
    const RootRecord& root = roots[i];
    // "file " is padded to the length of "files" so the next column lines up. With paths C:\a and
    // C:\docs and counts 1 and 12, the first row reads "C:\a      1 file   updated ...".
    std::string line = PadRight(root.Path, path_width) + "  " +
                       PadLeft(count_texts[i], count_width) + " " +
                       (count_texts[i] == "1" ? "file " : "files") + "  ";
    if (root.IsReady) {
      // A root never updated since it was added shows its added time.
      line += "updated " + time_text(root.UpdatedAt.value_or(root.AddedAt));
    } else {
      line += "interrupted: run `kest add \"" + root.Path + "\"` to finish";
    }
    lines.push_back(std::move(line));
  }
  return lines;
}

int RootsCommand::Run() { return ReadAttempt::Run(Answer); }

int RootsCommand::Answer(ReadAttempt& attempt) {
  std::optional<Core::Storage::IndexReader> reader;
  try {
    reader = attempt.Open(Core::Storage::IndexLocation::DefaultPath());
  } catch (const Core::InvalidOperationError& error) {
    return Report::Fail(error.what());
  }
  // With no index there is no reader and the list is empty, which is reported as no roots with
  // success.
  const std::vector<RootRecord> roots = reader ? reader->ListRoots() : std::vector<RootRecord>{};
  // Counts are read only when there are roots, so an absent reader is never used here.
  const std::map<int64_t, int64_t> counts =
      roots.empty() ? std::map<int64_t, int64_t>{} : reader->FileCountsByRoot();
  // All reading ends before Showing, so its check covers every read, and a change found there
  // reruns the attempt with nothing printed.
  if (reader) reader->Dispose();
  attempt.Showing();
  if (roots.empty()) {
    Report::Line(kNoRootsReport);
    return ExitCode::Success;
  }
  Output::StdoutLines out;
  std::vector<RootRecord> shown = roots;
  if (!out.IsPipe()) {
    // Paths are escaped on a copy and only when output is not a pipe. Piped output carries the raw
    // bytes.
    for (RootRecord& root : shown) root.Path = Core::Text::EscapeControls(root.Path);
  }
  const std::vector<std::string> listing = Listing(shown, counts);

  for (const auto& line : listing) out.Write(line);
  out.Dispose();
  return ExitCode::Success;
}

}  // namespace Kest::Cli

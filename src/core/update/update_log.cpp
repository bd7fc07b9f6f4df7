/*
 * Writes and reads the update log's text. Lines and Format turn an entry into a header line plus
 * indented detail lines. Append writes that text to the file, first moving the file to the
 * previous path once it has reached the size limit. ReadLast reads the previous file and then the
 * current one through SplitLines and Parse, so entries come back oldest first. Parse keeps one
 * open entry, adds each space-led line to it as a detail, and closes it when the next header with
 * a valid time arrives.
 */
#include "core/update/update_log.h"

#include <climits>

#include "core/indexing/text_decoder.h"
#include "core/storage/index_location.h"
#include "core/text/control_escape.h"
#include "core/text/utf8.h"
#include "windows/file_system.h"
#include "windows/path_util.h"
#include "windows/shared_read_file.h"

namespace Kest::Core::Update {

namespace {

namespace chrono = std::chrono;
using Windows::FileSystem;
using Windows::PathUtil;

// ASCII whitespace: the space plus the run from tab to carriage return.
bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

std::string_view Trim(std::string_view text) {
  while (!text.empty() && IsSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsSpace(text.back())) text.remove_suffix(1);
  return text;
}

// The time of a header: exactly "yyyy-MM-dd HH:mm:ss", every field in range.
std::optional<chrono::local_seconds> ParseTime(std::string_view text) {
  // Rejecting any other length first means the loop below never reads past the end of text.
  if (text.size() != 19) return std::nullopt;
  constexpr std::string_view shape = "dddd-dd-dd dd:dd:dd";
  for (std::size_t i = 0; i < shape.size(); ++i) {
    bool digit = text[i] >= '0' && text[i] <= '9';
    // A 'd' position needs a digit and every other position must equal the shape's character, so
    // "2024-05-01 12:00:00" passes while "2024/05/01 12:00:00" fails.
    if (shape[i] == 'd' ? !digit : text[i] != shape[i]) return std::nullopt;
  }
  auto number = [&text](std::size_t at, std::size_t length) {
    int value = 0;
    for (std::size_t i = at; i < at + length; ++i) value = value * 10 + (text[i] - '0');
    return value;
  };
  int year = number(0, 4), hour = number(11, 2), minute = number(14, 2), second = number(17, 2);
  chrono::year_month_day date{chrono::year(year),
                              chrono::month(static_cast<unsigned>(number(5, 2))),
                              chrono::day(static_cast<unsigned>(number(8, 2)))};
  // date.ok() rejects month "00" or "13" and days like "2023-02-29"; year < 1 rejects "0000". The
  // clock fields are checked by hand because year_month_day does not cover them.
  if (year < 1 || !date.ok() || hour > 23 || minute > 59 || second > 59) return std::nullopt;
  return chrono::local_days(date) + chrono::hours(hour) + chrono::minutes(minute) +
         chrono::seconds(second);
}

// The text of a whole log file.
std::string ReadText(const std::string& path) {
  Windows::SharedReadFile file(path);
  return file.ReadUpTo(file.Length());
}

}  // namespace

std::string UpdateLog::DefaultPath() { return PathBeside(Storage::IndexLocation::DefaultPath()); }

std::string UpdateLog::PathBeside(const std::string& database) {
  return PathUtil::Join(PathUtil::Parent(database), "update.log");
}

std::vector<std::string> UpdateLog::Lines(const UpdateLogEntry& entry) {
  // Text from the system can hold unpaired surrogates; the file holds U+FFFD
  // instead. Escaped control characters keep each text on its line: a folder
  // named with a line feed cannot forge an entry, nor a read-back one drive
  // a terminal.
  auto shown = [](std::string_view text) {
    std::string repaired;
    Text::AppendRepairedUtf8(repaired, text);
    return Text::EscapeControls(repaired);
  };
  std::string status = shown(entry.Status);
  // Longer statuses stay whole. Parse takes the status only up to the first space, so the padding
  // never reaches a read-back entry.
  if (status.size() < 6) status.resize(6, ' ');
  std::vector<std::string> lines = {UpdateLogEntry::FormatTime(entry.Time) + "  " + status + "  " +
                                    shown(entry.Summary)};
  // Parse takes any space-led line as a detail and trims it, so the four-space indent is not kept
  // when read back.
  for (const std::string& detail : entry.Details) lines.push_back("    " + shown(detail));
  return lines;
}

std::string UpdateLog::Format(const UpdateLogEntry& entry) {
  std::string text;
  for (const std::string& line : Lines(entry)) {
    // The separator goes only between lines, which is why Append adds the final line end itself.
    if (!text.empty()) text += FileSystem::LineEnd;
    text += line;
  }
  return text;
}

void UpdateLog::Append(const UpdateLogEntry& entry) const {
  FileSystem::CreateFolders(PathUtil::Parent(PathUtil::FullPath(path_)));
  std::optional<int64_t> length = FileSystem::FileLength(path_);
  // No length, as for a missing file, means no rotation. The check runs before writing, so the
  // entry that crosses max_bytes stays in the current file and only the next Append moves it. The
  // file can therefore exceed max_bytes by one entry.
  if (length && *length >= max_bytes_) FileSystem::MoveReplacing(path_, PreviousPath());
  std::string text = Format(entry);
  text += FileSystem::LineEnd;
  FileSystem::AppendToFile(path_, text);
}

std::vector<UpdateLogEntry> UpdateLog::ReadLast(int32_t count, bool failures_only) const {
  if (count < 1) return {};
  std::vector<UpdateLogEntry> entries;
  // Previous file first, then current, so entries gathered across a rotation run oldest first.
  for (const std::string& file : {PreviousPath(), path_}) {
    if (!FileSystem::Exists(file)) continue;
    for (UpdateLogEntry& entry : Parse(SplitLines(ReadText(file)))) {
      // Filtering happens before trimming, so with failures_only the count counts failures alone.
      if (!failures_only || entry.IsFailure()) entries.push_back(std::move(entry));
    }
  }
  if (entries.size() > static_cast<std::size_t>(count)) {
    // Keeps the tail: for example, with 7 entries and a count of 3, the first 4 are erased.
    entries.erase(entries.begin(), entries.end() - count);
  }
  return entries;
}

std::vector<std::string> UpdateLog::SplitLines(std::string_view bytes) {
  std::string storage;
  Indexing::TextDecoder::DecodedView decoded =
      Indexing::TextDecoder::DecodeView(bytes, storage, INT_MAX);
  if (!std::holds_alternative<std::string_view>(decoded)) {
    // A zero byte makes the decoder call it binary; the log is read as UTF-8 all the same.
    Text::AppendRepairedUtf8(storage, bytes);
    // storage holds the repaired bytes that decoded now views, so it must outlive text below.
    decoded = std::string_view(storage);
  }
  std::string_view text = std::get<std::string_view>(decoded);
  std::vector<std::string> lines;
  while (!text.empty()) {
    // A CR LF pair counts as one break (see the prefix removal), so "a\r\nb" gives two lines and
    // "a\r\rb" gives three: "a", "" and "b".
    std::size_t end = text.find_first_of("\r\n");
    lines.emplace_back(text.substr(0, end));
    // A last line without an end is kept. A trailing line end adds no empty line, because the loop
    // stops once text is empty.
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + (text.substr(end, 2) == "\r\n" ? 2 : 1));
  }
  return lines;
}

std::vector<UpdateLogEntry> UpdateLog::Parse(const std::vector<std::string>& lines) {
  std::vector<UpdateLogEntry> entries;
  std::optional<UpdateLogEntry> open;
  for (const std::string& line : lines) {
    // A space-led line before any header has no open entry, so it falls through, fails ParseTime
    // and is skipped.
    if (!line.empty() && line[0] == ' ' && open) {
      open->Details.emplace_back(Trim(line));
      continue;
    }
    std::optional<chrono::local_seconds> time =
        line.size() >= 19 ? ParseTime(std::string_view(line).substr(0, 19)) : std::nullopt;
    if (!time) continue;
    if (open) entries.push_back(std::move(*open));
    open.emplace();
    open->Time = *time;
    std::string_view rest = Trim(std::string_view(line).substr(19));
    std::size_t space = rest.find(' ');
    // For "2024-05-01 12:00:00  OK      3 added", rest is "OK      3 added": the status is "OK"
    // and the trimmed summary is "3 added". With no space at all, the whole rest is the status and
    // the summary stays empty.
    open->Status = std::string(rest.substr(0, space));
    if (space != std::string_view::npos) open->Summary = std::string(Trim(rest.substr(space)));
  }
  // The last entry has no header after it to close it, so it is added here.
  if (open) entries.push_back(std::move(*open));
  return entries;
}

}  // namespace Kest::Core::Update

#pragma once
// The update log: one entry per scheduled update run, in a plain text file
// next to the index. An entry is a header line
//   "yyyy-MM-dd HH:mm:ss  STATUS  summary"   (status padded to 6 characters)
// followed by detail lines of four spaces and the detail. Lines end with the
// platform's line end; the parser reads CR LF, LF and CR alike, so a log
// written on either platform reads back. When the file has reached MaxBytes
// the next entry first moves it to "<path>.1", replacing the one before, so
// the log never holds more than two files.
//
// No locking: only the scheduled run appends, one entry per run.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/update/update_log_entry.h"

namespace Kest::Core::Update {

class UpdateLog {
 public:
  static constexpr int64_t kDefaultMaxBytes = 1048576;

  UpdateLog(std::string path, int64_t max_bytes) : path_(std::move(path)), max_bytes_(max_bytes) {}

  // "update.log" in the folder of the index database, so KEST_INDEX moves
  // the log with the index.
  static std::string DefaultPath();
  // "update.log" beside the given database.
  static std::string PathBeside(const std::string& database);

  const std::string& Path() const { return path_; }
  int64_t MaxBytes() const { return max_bytes_; }
  // The one rotated predecessor: Path() + ".1".
  std::string PreviousPath() const { return path_ + ".1"; }

  // The header, then each detail: the entry's lines, each without its end.
  static std::vector<std::string> Lines(const UpdateLogEntry& entry);
  // Those lines joined with the platform's line end; no final line end.
  static std::string Format(const UpdateLogEntry& entry);

  // Adds one entry, creating the folder and the file as needed and rotating
  // first when the file has reached MaxBytes. File-system failures
  // (SystemError) reach the caller.
  void Append(const UpdateLogEntry& entry) const;

  // The last `count` entries of the previous and the current file, oldest
  // first; with failures_only, the last `count` failures. Empty for a count
  // below 1 and when neither file exists. File-system failures reach the caller.
  std::vector<UpdateLogEntry> ReadLast(int32_t count, bool failures_only) const;

  // The entries in the lines, in order. Lines it does not recognise (blank,
  // a damaged time, details before the first header) are skipped.
  static std::vector<UpdateLogEntry> Parse(const std::vector<std::string>& lines);

  // The lines of a log file's text: a byte-order mark honoured, lines split
  // at CR LF, LF or CR.
  static std::vector<std::string> SplitLines(std::string_view bytes);

 private:
  std::string path_;
  int64_t max_bytes_;
};

}  // namespace Kest::Core::Update

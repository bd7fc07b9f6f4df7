/*
 * Turns each file result into JSON Lines records chosen by the output mode: one record per file in
 * the path and count modes, and one per match otherwise.
 */
#include "cli/output/json_writer.h"

#include "cli/output/kest_json_context.h"

namespace Kest::Cli::Output {

template <class Record>
void ResultWriter::JsonWriter::WriteRecord(const Record& record) {
  // Clearing the string instead of replacing it keeps its capacity, so records after the first
  // usually need no new allocation.
  line_.clear();
  KestJsonContext::Append(line_, record);
  line_.push_back('\n');
  Output().Write(line_);
}

void ResultWriter::JsonWriter::Write(const Core::Query::FileResult& result) {
  switch (Mode()) {
    case OutputMode::FilesWithMatches: WriteRecord(JsonPath{result.Path}); return;
    case OutputMode::CountLines: WriteRecord(JsonCount{result.Path, result.MatchingLines}); return;
    case OutputMode::CountMatches: WriteRecord(JsonCount{result.Path, result.Count}); return;
    case OutputMode::Matches:
      for (const Core::Query::LineMatch& match : result.Matches) {
        ThrowIfStopped();
        WriteRecord(JsonMatch{result.Path, match.Line, match.Column(), std::string(match.Text),
                              JsonSpan{match.Start, match.End}});
      }
      return;
  }
}

}  // namespace Kest::Cli::Output

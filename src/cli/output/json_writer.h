#pragma once
// Results as JSON Lines, one record and a LF per line, never coloured:
//   default           one JsonMatch per match (a line with several matches
//                     gives several objects)
//   -l                one JsonPath
//   -c                one JsonCount with the matching lines
//   --count-matches   one JsonCount with the matches

#include <string>

#include "cli/output/json_records.h"
#include "cli/output/result_writer.h"

namespace Kest::Cli::Output {

class ResultWriter::JsonWriter final : public ResultWriter {
 public:
  JsonWriter(TextWriter& output, OutputMode mode, std::stop_token stop = {})
      : ResultWriter(output, mode, std::move(stop)) {}

  void Write(const Core::Query::FileResult& result) override;

 private:
  // Serializes one record, then writes it with its LF in a single call.
  template <class Record>
  void WriteRecord(const Record& record);

  std::string line_;  // reused between records
};

}  // namespace Kest::Cli::Output

#pragma once
// Results as plain text lines, each ending in a single LF (also on the
// console), the path exactly as stored:
//   -l                path
//   -c                path:matching lines
//   --count-matches   path:matches
//   default           path:line:column:text, once per match
// With colour, each match line highlights its own match only; an empty match
// prints its line plainly.

#include "cli/output/result_writer.h"

namespace Kest::Cli::Output {

class ResultWriter::TextResultWriter final : public ResultWriter {
 public:
  TextResultWriter(TextWriter& output, OutputMode mode, bool color, std::stop_token stop = {})
      : ResultWriter(output, mode, std::move(stop)), color_(color) {}

  bool Color() const { return color_; }

  void Write(const Core::Query::FileResult& result) override;
  // With Color: ESC + sequence, text, ESC "[0m"; otherwise text alone.
  void WriteColored(std::string_view text, std::string_view sequence);

 private:
  // Coloured as a path; shown as a name (TextWriter::WriteName).
  void WritePath(std::string_view path);
  void WriteMatch(const std::string& path, const Core::Query::LineMatch& match);

  bool color_;
};

}  // namespace Kest::Cli::Output

#pragma once
// Turns each matching file of a content search into output lines: plain text
// (TextResultWriter) or JSON Lines (JsonWriter). SearchEngine::Run calls
// Write and Flush on the thread that called it, so no lock is needed. A
// result writer holds no state beyond its fields and does not own its output
// (the command's Stdout does).

#include <memory>

#include "cli/output/output_mode.h"
#include "cli/output/text_writer.h"
#include "core/query/search_result.h"

namespace Kest::Cli::Output {

class ResultWriter {
 public:
  class TextResultWriter;
  class JsonWriter;

  // A JsonWriter when json is set (color is then ignored), else a
  // TextResultWriter with color.
  static std::unique_ptr<ResultWriter> Create(TextWriter& writer, bool json, OutputMode mode,
                                              bool color);

  virtual ~ResultWriter() = default;
  ResultWriter(const ResultWriter&) = delete;
  ResultWriter& operator=(const ResultWriter&) = delete;

  TextWriter& Output() const { return output_; }
  OutputMode Mode() const { return mode_; }

  // Writes the lines of one matching file, part by part into the output's
  // buffer; nothing is flushed. IoError from the output passes through.
  virtual void Write(const Core::Query::FileResult& result) = 0;
  void Flush() { output_.Flush(); }

 protected:
  ResultWriter(TextWriter& output, OutputMode mode) : output_(output), mode_(mode) {}

 private:
  TextWriter& output_;
  OutputMode mode_;
};

}  // namespace Kest::Cli::Output

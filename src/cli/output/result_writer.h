#pragma once
// Turns each matching file of a content search into output lines: plain text
// (TextResultWriter) or JSON Lines (JsonWriter). SearchEngine::Run calls
// Write and Flush on the thread that called it, so no lock is needed. A
// result writer holds no state beyond its fields and does not own its output
// (the command's Stdout does).

#include <memory>
#include <stop_token>

#include "cli/output/output_mode.h"
#include "cli/output/text_writer.h"
#include "core/query/search_result.h"

namespace Kest::Cli::Output {

class ResultWriter {
 public:
  class TextResultWriter;
  class JsonWriter;

  // A JsonWriter when json is set (color is then ignored), else a
  // TextResultWriter with color. Once stop is cancelled, no further line is
  // written.
  static std::unique_ptr<ResultWriter> Create(TextWriter& writer, bool json, OutputMode mode,
                                              bool color, std::stop_token stop = {});

  virtual ~ResultWriter() = default;
  ResultWriter(const ResultWriter&) = delete;
  ResultWriter& operator=(const ResultWriter&) = delete;

  TextWriter& Output() const { return output_; }
  OutputMode Mode() const { return mode_; }

  // Writes the lines of one matching file, or of one part of its matches
  // when the search passes them on as it finds them (Matches mode only: the
  // other modes get each file once, whole), part by part into the output's
  // buffer; nothing is flushed. IoError from the output passes through.
  // OperationCanceledError, between two lines, once stop is cancelled or
  // Ctrl+C has come (the token follows a moment later): a file's lines may
  // fill many buffers, and none of them should leave after Ctrl+C.
  virtual void Write(const Core::Query::FileResult& result) = 0;
  void Flush() { output_.Flush(); }

 protected:
  ResultWriter(TextWriter& output, OutputMode mode, std::stop_token stop)
      : output_(output), mode_(mode), stop_(std::move(stop)) {}

  // Called before each match line: the engine itself stops between files.
  void ThrowIfStopped() const;

 private:
  TextWriter& output_;
  OutputMode mode_;
  std::stop_token stop_;
};

}  // namespace Kest::Cli::Output

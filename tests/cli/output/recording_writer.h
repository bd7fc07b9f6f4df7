#pragma once
// A TextWriter that keeps what it is given, for checking exact output.

#include <string>
#include <string_view>

#include "cli/output/text_writer.h"

namespace Kest::Cli::Output::Testing {

class RecordingWriter final : public TextWriter {
 public:
  void Write(std::string_view utf8) override {
    text += utf8;
    ++writes;
  }
  void Flush() override { ++flushes; }

  std::string text;
  int writes = 0;
  int flushes = 0;
};

}  // namespace Kest::Cli::Output::Testing

/*
 * Tests for the plain-text result writer. Each case builds one file result, writes it through
 * ResultWriter::Create into a RecordingWriter, and compares the captured text with the exact
 * expected output for every output mode, with and without colour, after ESC bytes are made
 * visible. Other tests check three more behaviours: an empty match list writes nothing in Matches
 * mode, a stop raised by the output itself ends writing after the first line for both the text and
 * JSON writers, and WriteColored adds escapes only when colour is on.
 */
#include "cli/output/text_result_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stop_token>
#include <string>
#include <vector>

#include "base/errors.h"
#include "cli/output/recording_writer.h"

namespace Kest::Cli::Output {
namespace {

using Core::Query::FileResult;
using Core::Query::LineMatch;
using Testing::RecordingWriter;

// Escape sequences made visible: ESC shows as "~".
std::string Visible(std::string text) {
  // Only the ESC byte is replaced, so the rest of each sequence stays readable: "\x1b[35m" becomes
  // "~[35m".
  for (char& c : text) {
    if (c == '\x1b') c = '~';
  }
  return text;
}

// Two matches on one line, one on another, and an empty match.
FileResult Sample() {
  FileResult result;
  result.Path = "C:\\src\\notes.txt";
  result.Count = 4;
  result.Matches = {
      LineMatch{3, "foo bar foo", 0, 3},
      LineMatch{3, "foo bar foo", 8, 11},
      LineMatch{5, "caf\u00E9 \U0001F600 foo!", 8, 11},  // offsets in UTF-16 units
      LineMatch{9, "x", 1, 1},
  };
  result.MatchingLines = 3;
  return result;
}

std::string Written(OutputMode mode, bool color, const FileResult& result) {
  RecordingWriter out;
  // The false is the same json flag the stop test sets to true, so this builds the text writer.
  auto writer = ResultWriter::Create(out, false, mode, color);
  writer->Write(result);
  EXPECT_EQ(out.flushes, 0);  // no write flushes by itself
  return Visible(out.text);
}

TEST(TextResultWriterTest, LinesOfEachModeWithAndWithoutColour) {
  struct Case {
    OutputMode mode;
    bool color;
    std::string text;
  };
  const std::vector<Case> cases = {
      {OutputMode::Matches, false,
       "C:\\src\\notes.txt:3:1:foo bar foo\n"
       "C:\\src\\notes.txt:3:9:foo bar foo\n"
       "C:\\src\\notes.txt:5:9:caf\u00E9 \U0001F600 foo!\n"
       "C:\\src\\notes.txt:9:2:x\n"},
      {OutputMode::Matches, true,
       "~[35mC:\\src\\notes.txt~[0m:~[32m3~[0m:~[32m1~[0m:~[1;31mfoo~[0m bar foo\n"
       "~[35mC:\\src\\notes.txt~[0m:~[32m3~[0m:~[32m9~[0m:foo bar ~[1;31mfoo~[0m\n"
       "~[35mC:\\src\\notes.txt~[0m:~[32m5~[0m:~[32m9~[0m:caf\u00E9 \U0001F600 ~[1;31mfoo~[0m!\n"
       // An empty match: the line stays plain, the column is still Start + 1.
       "~[35mC:\\src\\notes.txt~[0m:~[32m9~[0m:~[32m2~[0m:x\n"},
      {OutputMode::FilesWithMatches, false, "C:\\src\\notes.txt\n"},
      {OutputMode::FilesWithMatches, true, "~[35mC:\\src\\notes.txt~[0m\n"},
      {OutputMode::CountLines, false, "C:\\src\\notes.txt:3\n"},
      {OutputMode::CountLines, true, "~[35mC:\\src\\notes.txt~[0m:3\n"},
      {OutputMode::CountMatches, false, "C:\\src\\notes.txt:4\n"},
      {OutputMode::CountMatches, true, "~[35mC:\\src\\notes.txt~[0m:4\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Written(c.mode, c.color, Sample()), c.text)
        << static_cast<int>(c.mode) << " color " << c.color;
  }
}

// In Matches mode a result with no LineMatch prints nothing, not even its path, while CountLines
// prints the unset MatchingLines as 0.
TEST(TextResultWriterTest, EmptyMatchListWritesNothingOnlyInMatchesMode) {
  FileResult result;
  result.Path = "/p";
  result.Count = 2;
  EXPECT_EQ(Written(OutputMode::Matches, true, result), "");
  // The count modes never look at the list.
  EXPECT_EQ(Written(OutputMode::CountMatches, false, result), "/p:2\n");
  EXPECT_EQ(Written(OutputMode::CountLines, false, result), "/p:0\n");
}

// An output that asks to stop once it holds its first whole line.
class StopAfterFirstLine final : public TextWriter {
 public:
  void Write(std::string_view utf8) override {
    text += utf8;
    // The stop is requested inside the Write that completes the first line, so the writer has to
    // check the token before the next line and throw instead of writing on.
    if (text.ends_with('\n')) stop.request_stop();
  }
  void Flush() override {}

  std::string text;
  std::stop_source stop;
};

TEST(ResultWriterTest, NoFurtherLineOnceStopped) {
  for (bool json : {false, true}) {
    StopAfterFirstLine out;
    auto writer = ResultWriter::Create(out, json, OutputMode::Matches, false, out.stop.get_token());
    EXPECT_THROW(writer->Write(Sample()), Core::OperationCanceledError);
    // A single newline shows the first line was written whole and no second line was started.
    EXPECT_EQ(std::count(out.text.begin(), out.text.end(), '\n'), 1) << json;
  }
}

TEST(TextResultWriterTest, WriteColoredAndFlush) {
  RecordingWriter out;
  // WriteColored is given the code without its ESC; when colour is on it adds the ESC and the
  // closing "[0m" itself, and when off it writes the text bare.
  ResultWriter::TextResultWriter colored(out, OutputMode::Matches, true);
  colored.WriteColored("a", "[1;31m");
  ResultWriter::TextResultWriter plain(out, OutputMode::Matches, false);
  plain.WriteColored("b", "[1;31m");
  EXPECT_EQ(Visible(out.text), "~[1;31ma~[0mb");
  // Flush passes straight through to the underlying TextWriter, once per call.
  plain.Flush();
  EXPECT_EQ(out.flushes, 1);
}

}  // namespace
}  // namespace Kest::Cli::Output

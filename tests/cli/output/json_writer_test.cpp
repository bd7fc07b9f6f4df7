/*
 * Tests the JSON records that KestJsonContext serializes (match, path, count and name) and the
 * ResultWriter that emits them. Records come out compact, with members in declaration order, value
 * equality and a readable ToString. The writer must give one line per record in each OutputMode,
 * ignore colour, and hand each record to the output as one Write, flushing only when asked.
 */
#include "cli/output/json_writer.h"

#include <gtest/gtest.h>

#include <string>

#include "cli/output/kest_json_context.h"
#include "cli/output/recording_writer.h"

namespace Kest::Cli::Output {
namespace {

using Core::Query::FileResult;
using Core::Query::LineMatch;
using Testing::RecordingWriter;

TEST(KestJsonContextTest, RecordsSerializeCompactInMemberOrder) {
  EXPECT_EQ(KestJsonContext::Serialize(
                JsonMatch{"C:\\src\\notes.txt", 12, 1, "fix the parser", JsonSpan{0, 3}}),
            R"({"path":"C:\\src\\notes.txt","line":12,"column":1,"text":"fix the parser",)"
            R"("match":{"start":0,"end":3}})");
  // Backslashes in a path are doubled by JSON escaping.
  EXPECT_EQ(KestJsonContext::Serialize(JsonPath{"C:\\src\\notes.txt"}),
            R"({"path":"C:\\src\\notes.txt"})");
  EXPECT_EQ(KestJsonContext::Serialize(JsonCount{"C:\\src\\notes.txt", 1}),
            R"({"path":"C:\\src\\notes.txt","count":1})");
  EXPECT_EQ(KestJsonContext::Serialize(JsonName{"C:\\src\\docs", "dir"}),
            R"({"path":"C:\\src\\docs","type":"dir"})");
  // Every member is written, empty or not; numbers are plain decimals.
  EXPECT_EQ(KestJsonContext::Serialize(JsonMatch{"", -1, 2147483647, "", JsonSpan{}}),
            R"({"path":"","line":-1,"column":2147483647,"text":"","match":{"start":0,"end":0}})");
}

TEST(KestJsonContextTest, RecordsHaveValueEqualityAndATextForm) {
  JsonMatch match{"/a", 2, 3, "t", JsonSpan{2, 4}};
  EXPECT_EQ(match, (JsonMatch{"/a", 2, 3, "t", JsonSpan{2, 4}}));
  EXPECT_NE(match, (JsonMatch{"/a", 2, 3, "t", JsonSpan{2, 5}}));
  // ToString nests the span's own text form inside the match's.
  EXPECT_EQ(match.ToString(),
            "JsonMatch { Path = /a, Line = 2, Column = 3, Text = t, "
            "Match = JsonSpan { Start = 2, End = 4 } }");
  EXPECT_EQ((JsonCount{"/a", 7}).ToString(), "JsonCount { Path = /a, Count = 7 }");
  EXPECT_EQ((JsonName{"/a", "file"}).ToString(), "JsonName { Path = /a, Type = file }");
}

FileResult Sample() {
  FileResult result;
  result.Path = "/src/a \"b\".txt";
  result.Count = 3;
  result.Matches = {
      LineMatch{4, "x\ty\tx", 0, 1}, LineMatch{4, "x\ty\tx", 4, 5},
      LineMatch{6, "seven. <&'>", 7, 7},  // an empty match at offset 7
  };
  result.MatchingLines = 2;
  return result;
}

// Renders Sample through a freshly created ResultWriter for the given mode and colour, and returns
// all the text that reached the output.
std::string Written(OutputMode mode, bool color) {
  RecordingWriter out;
  auto writer = ResultWriter::Create(out, true, mode, color);
  writer->Write(Sample());
  return out.text;
}

TEST(JsonWriterTest, OneRecordPerLineForEachMode) {
  // The column is the match start plus one: start 0 gives column 1, start 4 column 5, start 7
  // column 8.
  EXPECT_EQ(
      Written(OutputMode::Matches, false),
      R"({"path":"/src/a \"b\".txt","line":4,"column":1,"text":"x\ty\tx","match":{"start":0,"end":1}})"
      "\n"
      R"({"path":"/src/a \"b\".txt","line":4,"column":5,"text":"x\ty\tx","match":{"start":4,"end":5}})"
      "\n"
      R"({"path":"/src/a \"b\".txt","line":6,"column":8,"text":"seven. <&'>","match":{"start":7,"end":7}})"
      "\n");
  // FilesWithMatches writes the path once, however many matches the file had.
  EXPECT_EQ(Written(OutputMode::FilesWithMatches, false), "{\"path\":\"/src/a \\\"b\\\".txt\"}\n");
  // -c and --count-matches: the same shape, different counts.
  EXPECT_EQ(Written(OutputMode::CountLines, false),
            "{\"path\":\"/src/a \\\"b\\\".txt\",\"count\":2}\n");
  // CountMatches reports Count (3), where CountLines reported MatchingLines (2).
  EXPECT_EQ(Written(OutputMode::CountMatches, false),
            "{\"path\":\"/src/a \\\"b\\\".txt\",\"count\":3}\n");
}

TEST(JsonWriterTest, NeverColoured) {
  EXPECT_EQ(Written(OutputMode::Matches, true), Written(OutputMode::Matches, false));
  // Colour codes would begin with ESC, so no ESC byte means no colour.
  EXPECT_EQ(Written(OutputMode::CountLines, true).find('\x1b'), std::string::npos);
}

TEST(JsonWriterTest, EachRecordIsOneWrite) {
  RecordingWriter out;
  auto writer = ResultWriter::Create(out, true, OutputMode::Matches, false);
  writer->Write(Sample());
  // Three matches make three writes, so each JSON line reaches the output whole.
  EXPECT_EQ(out.writes, 3);
  EXPECT_EQ(out.flushes, 0);
  writer->Flush();
  EXPECT_EQ(out.flushes, 1);
  EXPECT_EQ(writer->Mode(), OutputMode::Matches);
  // Output returns the very writer passed to Create.
  EXPECT_EQ(&writer->Output(), &out);
}

}  // namespace
}  // namespace Kest::Cli::Output

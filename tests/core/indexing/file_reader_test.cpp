/*
 * Tests FileReader::Read, which opens a listed file and gives either an IndexDocument with the
 * decoded text and the file's id, or a SkippedFile with a reason and, when the file opened, its
 * id. The test-local Read helper flattens that variant so tables can compare both outcomes.
 * Decoding, the NUL probe, the line limit and the size limit are all checked against the file as
 * opened, not as listed.
 */
#include "core/indexing/file_reader.h"

#include <gtest/gtest.h>

#include <string>

#include "support/file_tree.h"
#include "windows/file_identity.h"

namespace Kest::Core::Indexing {
namespace {

using Storage::SkipReason;
using Testing::FileTree;
using Windows::FileId;

// The result flattened, so that a table can compare the identity of both kinds.
struct ReadOutcome {
  // Filled only when the file was read as text.
  std::optional<IndexDocument> Document;
  // Meaningful only when Document is empty.
  SkipReason Reason{};
  // The id from either outcome; empty when the file could not be opened.
  std::optional<FileId> Frn;
};

// n bytes of short lines.
std::string Lines(std::size_t n) {
  // Repeats a 13-byte line and truncates, so the result is exactly n bytes with short lines:
  // Lines(20) is one full line plus "line of".
  std::string text;
  while (text.size() < n) text += "line of text\n";
  text.resize(n);
  return text;
}

ReadOutcome Read(const FileItem& item,
                 const IndexingOptions& options = IndexingOptions::Default()) {
  FileReadResult read = FileReader::Read(item, options);
  if (const auto* document = std::get_if<IndexDocument>(&read)) {
    return {*document, {}, document->Frn};
  }
  const auto& skipped = std::get<SkippedFile>(read);
  return {std::nullopt, skipped.Reason, skipped.Frn};
}

// The UTF-8 byte-order mark is stripped, and the listed size 99 and time 1234 are copied into the
// document as given.
TEST(FileReaderTest, ReadsDecodesAndIdentifiesThroughTheHandle) {
  FileTree tree;
  std::string path = tree.Write("a.txt", "\xEF\xBB\xBFhello\nworld");
  FileItem item{path, 99, 1234};  // listed values are carried, not checked
  ReadOutcome outcome = Read(item);
  ASSERT_TRUE(outcome.Document);
  FileId id = Windows::FileIdentity::OfPath(path);
  EXPECT_EQ(*outcome.Document, (IndexDocument{item, id, "hello\nworld"}));
  EXPECT_EQ(outcome.Frn, id);
}

// Undecodable input is replaced, not refused. Only a NUL within the first 8192 bytes marks a file
// Binary. A line is limited to 5000 units, and a lone CR does not end one: line + "\rz" is 5002
// units before its LF, so it is too long.
TEST(FileReaderTest, BadContentEndsAsTheDecoderSays) {
  const std::string line(5000, 'x');
  struct Case {
    const char* name;
    std::string bytes;
    std::optional<std::string> text;  // none: skipped with the reason
    SkipReason reason;
  };
  const Case cases[] = {
      {"empty", "", "", {}},
      {"invalid UTF-8", "a\xC3(b\xF0\x9F\x98", "a\xEF\xBF\xBD(b\xEF\xBF\xBD", {}},
      {"UTF-16 odd length",
       std::string("\xFF\xFE"
                   "a\0b",
                   5),
       "a\xEF\xBF\xBD",
       {}},
      {"NUL within 8192", std::string(8191, 'a') + std::string(1, '\0'), std::nullopt,
       SkipReason::Binary},
      {"NUL past 8192", Lines(8192) + std::string(1, '\0'), Lines(8192) + std::string(1, '\0'), {}},
      {"5000 units and CR LF", line + "\r\nend", line + "\r\nend", {}},
      {"5001 units before LF", line + "y\nend", std::nullopt, SkipReason::LongLines},
      {"last line of 5001 units", "a\n" + line + "y", std::nullopt, SkipReason::LongLines},
      {"5000 units and a lone CR", line + "\rz\n", std::nullopt, SkipReason::LongLines},
  };
  FileTree tree;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case rewrites the same file, so each read sees only its own bytes.
    std::string path = tree.Write("case.txt", c.bytes);
    ReadOutcome outcome = Read({path, 0, 0});
    // Even a skipped file reports its id, because the skip is decided after it is opened.
    EXPECT_EQ(outcome.Frn, Windows::FileIdentity::OfPath(path));
    if (c.text) {
      ASSERT_TRUE(outcome.Document);
      EXPECT_EQ(outcome.Document->Text, *c.text);
    } else {
      EXPECT_FALSE(outcome.Document);
      EXPECT_EQ(outcome.Reason, c.reason);
    }
  }
}

// A file of exactly MaxFileBytes is read whole. One byte more is TooLarge even though it was
// listed at 1 byte, and its id is still taken.
TEST(FileReaderTest, TheLengthAsOpenedDecidesTooLarge) {
  FileTree tree;
  const int64_t max = IndexingOptions::Default().MaxFileBytes;
  std::string exact = tree.Write("exact.txt", Lines(static_cast<std::size_t>(max)));
  std::string over = tree.Write("over.txt", Lines(static_cast<std::size_t>(max) + 1));

  ReadOutcome at_limit = Read({exact, max, 0});
  ASSERT_TRUE(at_limit.Document);
  EXPECT_EQ(at_limit.Document->Text.size(), static_cast<std::size_t>(max));

  ReadOutcome above = Read({over, 1, 0});  // listed small, grown since
  EXPECT_FALSE(above.Document);
  EXPECT_EQ(above.Reason, SkipReason::TooLarge);
  EXPECT_EQ(above.Frn, Windows::FileIdentity::OfPath(over));
}

// A path that is gone or is now a folder cannot be opened, so it has no id.
TEST(FileReaderTest, WhatCannotBeOpenedIsUnreadableWithoutAnIdentity) {
  FileTree tree;
  std::string folder = tree.Folder("now-a-folder");
  for (const std::string& path : {tree.At("deleted.txt"), folder}) {
    SCOPED_TRACE(path);
    ReadOutcome outcome = Read({path, 1, 0});
    EXPECT_FALSE(outcome.Document);
    EXPECT_EQ(outcome.Reason, SkipReason::Unreadable);
    EXPECT_EQ(outcome.Frn, std::nullopt);
  }
}

}  // namespace
}  // namespace Kest::Core::Indexing

#include "core/query/line_pieces.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/indexing/text_decoder.h"
#include "support/temp_folder.h"
#include "windows/shared_read_file.h"

namespace Kest::Core::Query {
namespace {

using Testing::TempFolder;

constexpr std::size_t kPiece = LinePieces::PieceBytes;

std::string Lines(std::size_t bytes) {
  std::string text;
  for (int i = 0; text.size() < bytes; ++i) text += "line " + std::to_string(i) + " of some text\n";
  return text;
}

// The pieces of a file holding content, read up to length (its size when
// negative).
std::vector<std::string> Pieces(const std::string& content, int64_t length = -1) {
  TempFolder folder;
  std::string path = folder / "file";
  Testing::WriteBytes(path, content);
  Windows::SharedReadFile file(path);
  ReadBuffer buffer;
  LinePieces pieces(file, length < 0 ? file.Length() : length, buffer);
  std::vector<std::string> result;
  while (auto piece = pieces.Next()) result.emplace_back(*piece);
  return result;
}

std::string Joined(const std::vector<std::string>& pieces) {
  std::string all;
  for (const std::string& piece : pieces) all += piece;
  return all;
}

TEST(LinePieces, CutsAfterLineFeedsAndLosesNothing) {
  const std::string long_line(kPiece + kPiece / 2, 'x');
  const std::string utf16 = "\xFF\xFE" + std::string(kPiece * 2, '\n');
  struct Case {
    std::string Name, Content;
    std::size_t MinPieces, MaxPieces;
  };
  const std::vector<Case> cases = {
      {"empty", "", 0, 0},
      {"small, no final line feed", "a\nb", 1, 1},
      {"many lines", Lines(3 * kPiece), 3, 4},
      {"a line longer than a piece", Lines(kPiece / 2) + long_line + "\n" + Lines(kPiece), 2, 3},
      {"ends inside a long line", Lines(100) + long_line, 1, 2},
      {"UTF-16 comes whole", utf16, 1, 1},
      // The binary test must see the file's first bytes in the first piece.
      {"first line feeds early", "a\n" + long_line + "\nb\n", 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    std::vector<std::string> pieces = Pieces(c.Content);
    EXPECT_EQ(Joined(pieces), c.Content);
    EXPECT_GE(pieces.size(), c.MinPieces);
    EXPECT_LE(pieces.size(), c.MaxPieces);
    for (std::size_t i = 0; i + 1 < pieces.size(); ++i) {
      EXPECT_TRUE(pieces[i].ends_with('\n')) << "piece " << i;
    }
    if (!pieces.empty()) {
      EXPECT_GE(pieces.front().size(),
                std::min(c.Content.size(), Indexing::TextDecoder::kBinaryProbeBytes));
    }
  }
}

// A file that grew without line feeds after it was indexed: its binary
// start is known from the first read, so no more of it is read.
TEST(LinePieces, BinaryStartComesAsTheFirstReadAlone) {
  const std::string content = "needle\n" + std::string(4 * kPiece, '\0');
  std::vector<std::string> pieces = Pieces(content);
  ASSERT_FALSE(pieces.empty());
  EXPECT_LE(pieces.front().size(), kPiece);
  EXPECT_TRUE(Indexing::TextDecoder::IsBinary(pieces.front()));
  EXPECT_EQ(Joined(pieces), content);
}

TEST(LinePieces, ReadsNoFurtherThanTheLengthItWasGiven) {
  const std::string content = Lines(2 * kPiece);
  EXPECT_EQ(Joined(Pieces(content, 10)), content.substr(0, 10));
  EXPECT_EQ(Joined(Pieces(content, static_cast<int64_t>(kPiece) + 7)),
            content.substr(0, kPiece + 7));
  // A file shorter than the length now: what it holds.
  EXPECT_EQ(Joined(Pieces("abc\n", 100)), "abc\n");
}

}  // namespace
}  // namespace Kest::Core::Query

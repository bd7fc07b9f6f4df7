/*
 * Turns each FileResult into text lines according to the output mode: a path alone, a path with a
 * count, or one path:line:column:text line per match. Paths go through Colors::WriteColored as
 * names, and with colour the line number, column and matched span are also wrapped in sequences.
 * Numbers are formatted with to_chars into stack buffers, so no string is allocated for them.
 */
#include "cli/output/text_result_writer.h"

#include <charconv>
#include <cstdint>
#include <string_view>

#include "cli/output/colors.h"
#include "core/text/utf8.h"

namespace Kest::Cli::Output {
namespace {

// Decimal, no separators or padding.
class Number {
 public:
  // 24 characters fit any int64 in decimal; the longest, -9223372036854775808, takes 20 with its
  // sign.
  explicit Number(int64_t n) : end_(std::to_chars(digits_, digits_ + sizeof digits_, n).ptr) {}
  std::string_view Text() const { return std::string_view(digits_, end_ - digits_); }

 private:
  char digits_[24];
  char* end_;
};

}  // namespace

void ResultWriter::TextResultWriter::WriteColored(std::string_view text,
                                                  std::string_view sequence) {
  Colors::WriteColored(Output(), color_, text, sequence);
}

void ResultWriter::TextResultWriter::WritePath(std::string_view path) {
  Colors::WriteColored(Output(), color_, path, Colors::Path, /*name=*/true);
}

void ResultWriter::TextResultWriter::Write(const Core::Query::FileResult& result) {
  TextWriter& out = Output();
  switch (Mode()) {
    case OutputMode::FilesWithMatches:
      WritePath(result.Path);
      out.Write("\n");
      return;
    case OutputMode::CountLines:
    case OutputMode::CountMatches: {
      // CountLines takes MatchingLines and CountMatches takes Count; the path and number are
      // written the same way for both.
      int32_t count = Mode() == OutputMode::CountLines ? result.MatchingLines : result.Count;
      WritePath(result.Path);
      out.Write(":");
      out.Write(Number(count).Text());
      out.Write("\n");
      return;
    }
    case OutputMode::Matches:
      for (const Core::Query::LineMatch& match : result.Matches) {
        // Checked before each match, so a cancelled search stops between the lines of one file and
        // not only between files.
        ThrowIfStopped();
        WriteMatch(result.Path, match);
      }
      return;
  }
}

void ResultWriter::TextResultWriter::WriteMatch(const std::string& path,
                                                const Core::Query::LineMatch& match) {
  TextWriter& out = Output();
  WritePath(path);
  if (color_) {
    out.Write(":");
    WriteColored(Number(match.Line).Text(), Colors::LineNumber);
    out.Write(":");
    WriteColored(Number(match.Column()).Text(), Colors::Column);
    out.Write(":");
  } else {
    // ":line:column:" in one piece: a search may write millions of these.
    char numbers[64];  // two numbers of at most 24 characters, three colons
    char* end = numbers;
    *end++ = ':';
    end = std::to_chars(end, end + 24, match.Line).ptr;
    *end++ = ':';
    end = std::to_chars(end, end + 24, match.Column()).ptr;
    *end++ = ':';
    out.Write(std::string_view(numbers, static_cast<std::size_t>(end - numbers)));
  }
  // An empty match (End not past Start) is written plainly, as is every match when colour is off.
  if (color_ && match.End > match.Start) {
    // Start and End count UTF-16 units; the text is UTF-8.
    std::string_view text = match.Text;
    // Start becomes a byte offset, and the end is then counted End - Start units from there. For
    // example, in "é=x" the "x" at unit 2 starts at byte 3, because "é" is one unit but two bytes.
    std::size_t start = Core::Text::Utf8OffsetOfUtf16(text, static_cast<std::size_t>(match.Start));
    std::size_t end =
        start + Core::Text::Utf8OffsetOfUtf16(text.substr(start),
                                              static_cast<std::size_t>(match.End - match.Start));
    // The text is split into before, match and after, so only the matched span is coloured.
    out.Write(text.substr(0, start));
    WriteColored(text.substr(start, end - start), Colors::Match);
    out.Write(text.substr(end));
  } else {
    out.Write(match.Text);
  }
  out.Write("\n");
}

}  // namespace Kest::Cli::Output

/*
 * Checks that StandardError::WriteLines begins on a line of its own. If an earlier Write left the
 * cursor mid-line, a line end comes first. A line already ended, or drawn over and returned to its
 * start with a carriage return, gets none. Each case writes into a pipe standing in for standard
 * error and compares what came out.
 */
#include "windows/standard_error.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/standard_output.h"
#include "windows/file_system.h"

namespace Kest::Windows {
namespace {

using ::Kest::Testing::Pipe;
using ::Kest::Testing::Stream;
using ::Kest::Testing::StreamReplaced;

// The text with its lines ended as the platform ends them.
std::string Ended(const std::string& text) {
  // Turns each bare LF into FileSystem::LineEnd and leaves an LF that already follows a CR alone,
  // so the expectations can be written with plain LF.
  std::string ended;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) ended += FileSystem::LineEnd;
    else ended += text[i];
  }
  return ended;
}

TEST(StandardErrorTest, LinesStartALineOfTheirOwnWhateverTheTextBeforeLeftOpen) {
  struct Write {
    bool lines;  // WriteLines rather than Write
    std::string text;
  };
  struct Case {
    const char* name;
    std::vector<Write> writes;
    std::string expected;
  };
  // A text ending in \r counts as back at the line's start, and one ending in any other character
  // as open. An empty Write changes nothing.
  const std::vector<Case> cases = {
      {"a message after open text", {{false, "Compacting..."}, {true, "kest: full\n"}},
       "Compacting...\nkest: full\n"},
      {"a message after an ended line", {{false, "done\n"}, {true, "kest: x\n"}}, "done\nkest: x\n"},
      {"a message after a line drawn over from its start",
       {{false, "\rscanned 3"}, {false, "\r         \r"}, {true, "kest: x\n"}},
       "\rscanned 3\r         \rkest: x\n"},
      {"a message over a line drawn and left", {{false, "\rscanned 3"}, {true, "kest: x\n"}},
       "\rscanned 3\nkest: x\n"},
      {"text goes on where the last left off", {{false, "Compacting..."}, {false, "\rdone\n"}},
       "Compacting...\rdone\n"},
      {"messages one after another", {{true, "a\n"}, {true, "b\n"}}, "a\nb\n"},
      {"nothing written keeps the line open", {{false, "open"}, {false, ""}, {true, "x\n"}},
       "open\nx\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Pipe pipe;
    {
      StreamReplaced replaced(Stream::Error, pipe.Writer());
      // Whatever the test program wrote before, the case starts on a fresh line.
      StandardError::Write("\n");
      for (const Write& write : c.writes) {
        if (write.lines) {
          StandardError::WriteLines(write.text);
        } else {
          StandardError::Write(write.text);
        }
      }
    }
    // The expected text starts with the same LF that each case wrote first.
    EXPECT_EQ(pipe.ReadAll(), Ended("\n" + c.expected));
  }
}

}  // namespace
}  // namespace Kest::Windows

#include "cli/find_command.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Kest::Cli {
namespace {

using Core::Query::NameMatch;

// Shows which text went out as a file-system name: "<" and ">" around it,
// and ESC as "~".
class NameMarkingWriter final : public Output::TextWriter {
 public:
  void Write(std::string_view utf8) override {
    for (char c : utf8) text += c == '\x1b' ? '~' : c;
  }
  void WriteName(std::string_view utf8) override {
    text += "<";
    Write(utf8);
    text += ">";
  }
  void Flush() override { ++flushes; }

  std::string text;
  int flushes = 0;
};

TEST(FindCommandTest, ResultLineAsJsonPlainOrColouredWithTheMatchHighlighted) {
  struct Case {
    NameMatch match;
    bool color;
    bool json;
    std::string line;
  };
  const std::vector<Case> cases = {
      {{"/src/notes.txt", false, 5, 5},
       false,
       true,
       R"({"path":"/src/notes.txt","type":"file"})"
       "\n"},
      {{"C:\\src\\docs", true, 0, 0},
       true,
       true,
       R"({"path":"C:\\src\\docs","type":"dir"})"
       "\n"},
      {{"/src/notes.txt", false, 5, 5}, false, false, "</src/notes.txt>\n"},
      {{"/src/notes.txt", false, 5, 5},
       true,
       false,
       "~[35m</src/>~[0m~[1;31m<notes>~[0m~[35m<.txt>~[0m\n"},
      // Empty parts are left out; no span colours the whole path as a path.
      {{"/src", true, 0, 2}, true, false, "~[1;31m</s>~[0m~[35m<rc>~[0m\n"},
      {{"/src", true, 2, 2}, true, false, "~[35m</s>~[0m~[1;31m<rc>~[0m\n"},
      {{"/src", true, 0, 0}, true, false, "~[35m</src>~[0m\n"},
      // The span counts UTF-16 units: "é" is one, the emoji two.
      {{"/\u00E9/\U0001F600x.txt", false, 3, 3},
       true,
       false,
       "~[35m</\u00E9/>~[0m~[1;31m<\U0001F600x>~[0m~[35m<.txt>~[0m\n"},
  };
  for (const Case& c : cases) {
    NameMarkingWriter writer;
    FindCommand::Write(writer, c.color, c.match, c.json);
    EXPECT_EQ(writer.text, c.line) << c.match << (c.color ? " in colour" : "");
    EXPECT_EQ(writer.flushes, 0);
  }
}

}  // namespace
}  // namespace Kest::Cli
